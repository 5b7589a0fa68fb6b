#include "core/Classifier.h"

#include "core/Hex.h"
#include "core/Text.h"

#include <openssl/evp.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <stdexcept>

namespace vellumor {

namespace {

bool isHexDigit(char c) { return Hex::value(c) >= 0; }

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

// The parts of a URI reference the rules need, as views into the parsed text.
struct ParsedURL {
    std::optional<std::string_view> scheme;  // only for an absolute reference
    std::optional<std::string_view> host;    // none without an authority, empty for an empty one
};

// Parses an RFC 3986 URI reference. Characters that RFC 3986 does not allow anywhere
// (non-ASCII, `"<>\^{|}` and a "%" without two hex digits) are read as if they were
// percent-encoded, as browsers do: each stands in for an unreserved character while
// parsing, so the views still point at the text as written. Control characters and
// misplaced delimiters still fail.
std::optional<ParsedURL> parseURL(std::string_view text) {
    std::string parsed(text);
    for (std::size_t index = 0; index < parsed.size(); ++index) {
        const auto byte = static_cast<unsigned char>(parsed[index]);
        const bool strayPercent =
            byte == '%' && !(index + 2 < parsed.size() && isHexDigit(parsed[index + 1]) && isHexDigit(parsed[index + 2]));
        if (byte >= 0x80 || std::string_view("\"<>\\^`{|}").find(static_cast<char>(byte)) != std::string_view::npos ||
            strayPercent) {
            parsed[index] = '~';
        }
    }
    UriUriA uri;
    const char* errorPosition = nullptr;
    if (uriParseSingleUriExA(&uri, parsed.data(), parsed.data() + parsed.size(), &errorPosition) != URI_SUCCESS) {
        return std::nullopt;
    }
    struct Release {
        UriUriA* uri;
        ~Release() { uriFreeUriMembersA(uri); }
    } release{&uri};
    // An empty part may point at a constant of the parser rather than into the text.
    const auto original = [&](const UriTextRangeA& range) {
        if (range.afterLast == range.first) {
            return std::string_view();
        }
        return text.substr(static_cast<std::size_t>(range.first - parsed.data()),
                           static_cast<std::size_t>(range.afterLast - range.first));
    };
    ParsedURL result;
    if (uri.scheme.first != nullptr) {
        result.scheme = original(uri.scheme);
    }
    if (uri.hostText.first != nullptr) {
        result.host = original(uri.hostText);
    }
    return result;
}

std::optional<std::string> lowercasedScheme(std::string_view text) {
    const auto url = parseURL(text);
    if (!url || !url->scheme) {
        return std::nullopt;
    }
    return asciiLowercased(*url->scheme);
}

// The trimmed text without its first `count` characters.
std::string_view dropCharacters(std::string_view text, std::size_t count) {
    return text.substr(Text::prefix(text, count).size());
}

constexpr std::size_t mailtoLength = 7;  // "mailto:"

std::string digestHex(std::string_view prefix, std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 unavailable");
    }
    std::string result(prefix);
    result.resize(prefix.size() + 2 * length);
    Hex::write({digest, length}, result.data() + prefix.size());
    return result;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

namespace FileURL {

bool isFileURL(std::string_view url) { return lowercasedScheme(url) == "file"; }

std::optional<std::string> filePath(std::string_view url) {
    if (!isFileURL(url)) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(url.find(':') + 1);
    if (rest.starts_with("//")) {
        const auto slash = rest.find('/', 2);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    path.reserve(rest.size());
    for (std::size_t index = 0; index < rest.size(); ++index) {
        if (rest[index] == '%' && index + 2 < rest.size() && isHexDigit(rest[index + 1]) &&
            isHexDigit(rest[index + 2])) {
            path.push_back(static_cast<char>(Hex::value(rest[index + 1]) * 16 + Hex::value(rest[index + 2])));
            index += 2;
        } else {
            path.push_back(rest[index]);
        }
    }
    if (path.empty() || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return path;
}

std::string fromPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
    return url;
}

}  // namespace FileURL

namespace Classifier {

std::optional<ClipKind> kind(const ClipboardSnapshot& snapshot) {
    if (std::any_of(snapshot.fileURLs.begin(), snapshot.fileURLs.end(), FileURL::isFileURL)) {
        return ClipKind::file;
    }
    if (snapshot.string && !Text::trimmed(*snapshot.string).empty()) {
        return LinkDetector::isLink(*snapshot.string) ? ClipKind::link : ClipKind::text;
    }
    if (snapshot.imageData && !snapshot.imageData->empty()) {
        return ClipKind::image;
    }
    return std::nullopt;
}

}  // namespace Classifier

namespace LinkDetector {

bool isLink(std::string_view text) {
    const std::string_view trimmed = Text::trimmed(text);
    if (trimmed.empty()) {
        return false;
    }
    // One walk for both: at most maxCharacters characters, and none of them white space
    // (a link is one unbroken token; a sentence that holds a link is text).
    std::size_t characters = 0;
    const bool fits = Text::forEachCharacter(trimmed, [&](std::string_view character) {
        return ++characters <= maxCharacters && !Text::isWhiteSpace(character);
    });
    if (!fits) {
        return false;
    }
    const auto url = parseURL(trimmed);
    if (!url || !url->scheme) {
        return false;
    }
    const std::string scheme = asciiLowercased(*url->scheme);
    if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) {
        return false;
    }
    if (scheme == "mailto") {
        return characters > mailtoLength;
    }
    return url->host && !url->host->empty();
}

std::optional<std::string> displayHost(std::string_view text) {
    const std::string_view trimmed = Text::trimmed(text);
    const auto url = parseURL(trimmed);
    if (!url) {
        return std::nullopt;
    }
    if (url->scheme && asciiLowercased(*url->scheme) == "mailto") {
        return std::string(dropCharacters(trimmed, mailtoLength));
    }
    if (url->host && !url->host->empty()) {
        if (Text::lowercased(*url->host).starts_with("www.")) {
            return std::string(dropCharacters(*url->host, 4));
        }
        return std::string(*url->host);
    }
    return std::nullopt;
}

}  // namespace LinkDetector

namespace ContentHash {

std::string text(std::string_view text) { return digestHex("t:", bytesOf(text)); }

std::string files(const std::vector<std::string>& paths) {
    const bool ambiguous =
        std::any_of(paths.begin(), paths.end(), [](const std::string& path) { return path.find('\n') != std::string::npos; });
    std::string bytes;
    if (!ambiguous) {
        for (std::size_t index = 0; index < paths.size(); ++index) {
            if (index > 0) {
                bytes.push_back('\n');
            }
            bytes += paths[index];
        }
        return digestHex("f:", bytesOf(bytes));
    }
    // A NUL byte first (no file path holds one), then each path as its length in eight
    // big-endian bytes followed by its bytes.
    bytes.push_back('\0');
    for (const std::string& path : paths) {
        const auto length = static_cast<std::uint64_t>(path.size());
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
        }
        bytes += path;
    }
    return digestHex("f:", bytesOf(bytes));
}

std::string image(std::span<const std::uint8_t> bytes) { return digestHex("i:", bytes); }

}  // namespace ContentHash

}  // namespace vellumor
