/*
 * Keeps clipboard content as files: a write fills a fresh numbered folder with one file per
 * distinct type plus a "types" index, then turns the "current" link to it. A line's position in
 * the index is the name of the file with that type's data, which ties typesIn() and data() to
 * write(). Reads take no lock and look the link up again on every call, so two calls in a row may
 * answer from different generations. Writers hold an exclusive lock from choosing the number until
 * old folders are removed.
 */
#include "app/platform/headless/FilePasteboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/platform/PasteboardTypes.h"
#include "app/platform/RuntimeDirectory.h"

namespace vellumor::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view generationPrefix = "gen-";

[[noreturn]] void fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// Closes its descriptor on every way out, including a throw from fail(). A negative value is
// accepted, so callers can wrap the result of open() first and test it afterwards.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The whole rest of the name must be a number that fits: "gen-12" gives 12, while "gen-",
// "gen-12x", "lock" and "current" give none.
std::optional<std::int64_t> generationOf(std::string_view name) {
    if (!name.starts_with(generationPrefix)) return std::nullopt;
    name.remove_prefix(generationPrefix.size());
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
    return value;
}

// The generation folder that "current" names, with its number; none before the first write.
std::optional<std::pair<std::int64_t, fs::path>> current(const fs::path& folder) {
    char target[256];
    ssize_t length = ::readlink((folder / "current").c_str(), target, sizeof target);
    // readlink() cuts a long target silently and adds no terminator, so a completely filled buffer
    // is treated as cut off and refused.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    std::string_view name(target, static_cast<std::size_t>(length));
    auto generation = generationOf(name);
    if (!generation) return std::nullopt;
    return std::pair{*generation, folder / std::string(name)};
}

// None means the file could not be opened or read; an empty file gives empty bytes instead.
std::optional<Bytes> readFile(const fs::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    Bytes out;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        out.insert(out.end(), buffer, buffer + n);
    }
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    // O_EXCL makes an existing file an error: each file of a generation is written once, into a
    // folder just made.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) fail(errno, path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno, path);
        // write() may take fewer bytes than offered, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(n);
    }
}

// One type name per line in the index; the few characters that would break a line are
// percent-encoded.
std::string encodeTypeName(std::string_view type) {
    std::string out;
    for (char c : type) {
        // The percent sign is encoded too, so a type that really contains "%0A" is stored as
        // "%250A" and comes back unchanged.
        if (c == '%') out += "%25";
        else if (c == '\n') out += "%0A";
        else if (c == '\r') out += "%0D";
        else out.push_back(c);
    }
    return out;
}

std::string decodeTypeName(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // One pass, never decoding its own output; the two extra steps plus the loop's own skip
        // the three characters of a code. Any other text after a percent sign is kept as it
        // stands.
        if (line.substr(i, 3) == "%25") out += '%', i += 2;
        else if (line.substr(i, 3) == "%0A") out += '\n', i += 2;
        else if (line.substr(i, 3) == "%0D") out += '\r', i += 2;
        else out.push_back(line[i]);
    }
    return out;
}

std::vector<std::string> typesIn(const fs::path& generation) {
    auto index = readFile(generation / "types");
    if (!index) return {};
    std::vector<std::string> types;
    std::string_view text(reinterpret_cast<const char*>(index->data()), index->size());
    while (!text.empty()) {
        auto end = text.find('\n');
        types.push_back(decodeTypeName(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return types;
}

}  // namespace

FilePasteboard FilePasteboard::named(std::string_view name) {
    return FilePasteboard(RuntimeDirectory::subfolder(fs::path("pasteboards") /
                                                      RuntimeDirectory::fileNameFor(name)));
}

FilePasteboard::FilePasteboard(fs::path folder) : folder_(std::move(folder)) {}

std::int64_t FilePasteboard::changeCount() {
    auto generation = current(folder_);
    // Zero stands for "never written"; the first write then makes generation 1.
    return generation ? generation->first : 0;
}

std::vector<std::string> FilePasteboard::types() {
    auto generation = current(folder_);
    return generation ? typesIn(generation->second) : std::vector<std::string>{};
}

std::optional<Bytes> FilePasteboard::data(const std::string& type) {
    // The link is resolved once, so index and data come from the same folder even if a writer
    // swaps the link in between. Should two more writes remove that folder meanwhile, the answer
    // is none.
    auto generation = current(folder_);
    if (!generation) return std::nullopt;
    auto types = typesIn(generation->second);
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == type) return readFile(generation->second / std::to_string(i));
    return std::nullopt;
}

std::optional<std::string> FilePasteboard::string(const std::string& type) {
    auto bytes = data(type);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::vector<std::string> FilePasteboard::fileURLs() {
    auto list = string(PasteboardTypes::fileURL);
    std::vector<std::string> urls;
    if (!list) return urls;
    std::string_view text(*list);
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Lines that are not file URLs are dropped without an error, and a CR before the line feed
        // has already been cut.
        if (line.starts_with("file://")) urls.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return urls;
}

void FilePasteboard::write(const std::vector<PasteboardItem>& items) {
    // Writers from several processes take turns; readers never wait.
    FileDescriptor lock(::open((folder_ / "lock").c_str(),
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0) fail(errno, folder_ / "lock");
    while (::flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR) fail(errno, folder_ / "lock");

    // Read only once the lock is held, otherwise two writers could choose the same number.
    const std::int64_t next = changeCount() + 1;
    const std::string name = std::string(generationPrefix) + std::to_string(next);
    const fs::path generation = folder_ / name;
    std::error_code ignored;
    fs::remove_all(generation, ignored);  // left by a writer that died half-way
    // Errors of the removal above are ignored, but a folder that is still there makes mkdir() fail
    // here.
    if (::mkdir(generation.c_str(), 0700) != 0) fail(errno, generation);

    std::string index;
    std::vector<std::string> written;
    for (const auto& item : items) {
        bool repeated = false;
        for (const auto& type : written) repeated = repeated || type == item.type;
        if (repeated) continue;
        // Files are numbered by types kept, not by items given: for types A, B, A, C the second A
        // is skipped and C goes into file 2, matching its line in the index.
        writeFile(generation / std::to_string(written.size()), item.data);
        index += encodeTypeName(item.type) + "\n";
        written.push_back(item.type);
    }
    if (!index.empty()) index.pop_back();
    writeFile(generation / "types", Bytes(index.begin(), index.end()));

    const fs::path link = folder_ / "current.new";
    ::unlink(link.c_str());
    // symlink() cannot replace an existing name, so the link is made beside "current" and renamed
    // over it, which is atomic. Until that rename, a failure leaves the old content in place.
    if (::symlink(name.c_str(), link.c_str()) != 0) fail(errno, link);
    if (::rename(link.c_str(), (folder_ / "current").c_str()) != 0) fail(errno, link);

    // Keep the previous generation for readers that are still in it; older ones go.
    for (const auto& entry : fs::directory_iterator(folder_, ignored)) {
        auto number = generationOf(entry.path().filename().string());
        // With next at 8, generations 7 and 8 stay and 6 and below go.
        if (number && *number < next - 1) fs::remove_all(entry.path(), ignored);
    }
}

// Still makes a new generation, with an empty index, so the change count rises as for any write.
void FilePasteboard::clear() { write({}); }

}  // namespace vellumor::platform
