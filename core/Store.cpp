#include "core/Store.h"

#include "core/FileDescriptor.h"
#include "core/HugePages.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

extern char** environ;

namespace vellumor {

namespace fs = std::filesystem;

namespace {

// Blobs larger than this are not ours, and reading them would only exhaust memory.
constexpr std::size_t maxBlobBytes = JsonDocument::defaultMaxBytes;

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A file that is there but is not one we could have written: not a regular file, or
// larger than any of ours. Like damage, and unlike an I/O error, it is set aside.
class UnexpectedFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool isDirectory(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void flushFolder(const fs::path& folder) {
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) fail(errno, "opening folder " + folder.string());
    // Some file systems cannot flush a folder at all; their renames are as durable as they allow.
    if (::fsync(directory.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        fail(errno, "flushing folder " + folder.string());
}

// Like mkdir -p, each folder it makes owner-only.
void createFolder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return;
        fail(ENOTDIR, "creating folder " + folder.string());
    }
    if (errno != ENOENT) fail(errno, "creating folder " + folder.string());
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) createFolder(parent);
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST && isDirectory(folder)) return;
        fail(errno, "creating folder " + folder.string());
    }
    (void)::chmod(folder.c_str(), 0700);  // against an unusual umask; a failure is harmless
    flushFolder(parent.empty() ? fs::path(".") : parent);  // so the new folder survives a power loss
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno, "writing");
        }
        data += written;
        size -= std::size_t(written);
    }
}

// The temporary files of a write are named "." + the target's name + "." + six letters
// or digits (what mkostemp puts in place of XXXXXX).
constexpr std::string_view temporarySuffix = ".XXXXXX";

std::string temporaryPattern(std::string_view targetName) {
    std::string pattern = ".";  // appended, not "." + name: g++ 12 warns falsely on that form
    pattern += targetName;
    pattern += temporarySuffix;
    return pattern;
}

// The name of the target whose temporary file this could be, or none.
std::optional<std::string_view> temporaryTarget(std::string_view name) {
    if (name.size() < 2 + temporarySuffix.size() || name.front() != '.') return std::nullopt;
    const std::string_view random = name.substr(name.size() - 6);
    const bool alphanumeric = std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!alphanumeric || name[name.size() - 7] != '.') return std::nullopt;
    return name.substr(1, name.size() - 1 - temporarySuffix.size());
}

// Removes the files in the folder (open as `folder`) whose names are temporary files of
// a target that `isTarget` accepts; only regular files owned by this user, symbolic links
// not followed. Failures are skipped.
template <typename IsTarget> void removeTemporaryFiles(int folder, IsTarget isTarget) {
    const int listed = ::dup(folder);
    if (listed < 0) return;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(entries, ::closedir);
    const uid_t user = ::geteuid();
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        const auto target = temporaryTarget(name);
        if (!target || !isTarget(*target)) continue;
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_uid == user) doomed.emplace_back(name);
    }
    // unlinkat never follows a link and refuses a folder, whatever the name became meanwhile.
    for (const auto& name : doomed) (void)::unlinkat(folder, name.c_str(), 0);
}

// Replaces target with what `fill` writes into the file it is given, so that after a
// crash or power loss it holds either the old or the new content, never a partial one:
// a temporary file in the same folder is written and flushed, renamed over the target,
// and the folder is flushed.
// A new, empty, owner-only file in the folder (made when missing), named as a temporary
// file of `targetName`; `temporary` is set to its path once it exists.
FileDescriptor createTemporaryFile(const fs::path& folder, std::string_view targetName, std::string& temporary) {
    createFolder(folder);
    std::string path = (folder / temporaryPattern(targetName)).string();
    FileDescriptor file(::mkostemp(path.data(), O_CLOEXEC));  // created 0600
    if (file.get() < 0) fail(errno, "creating a temporary file in " + folder.string());
    (void)::fchmod(file.get(), 0600);  // against an unusual umask; a failure here is ignored
    temporary = std::move(path);
    return file;
}

template <typename Fill> void atomicWrite(const fs::path& folder, const fs::path& target, Fill fill) {
    std::string temporary;
    FileDescriptor file = createTemporaryFile(folder, target.filename().string(), temporary);
    try {
        fill(file.get());
        if (::fsync(file.get()) != 0) fail(errno, "flushing " + temporary);
        if (::close(file.release()) != 0) fail(errno, "closing " + temporary);
        if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno, "replacing " + target.string());
    } catch (...) {
        (void)::unlink(temporary.c_str());
        throw;
    }
    flushFolder(folder);
}

void atomicWrite(const fs::path& folder, const fs::path& target, std::span<const std::uint8_t> bytes) {
    atomicWrite(folder, target, [bytes](int file) { writeAll(file, bytes.data(), bytes.size()); });
}

// `size` bytes of the open file `from`, read from `offset` on, written to `to`.
void copyFile(int from, int to, std::size_t offset, std::size_t size, const fs::path& source) {
    std::vector<std::uint8_t> chunk(std::min<std::size_t>(size, std::size_t{1} << 20));
    for (std::size_t copied = 0; copied < size;) {
        const ssize_t got =
            ::pread(from, chunk.data(), std::min(chunk.size(), size - copied), off_t(offset + copied));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(errno, "reading " + source.string());
        if (got == 0) fail(EIO, "reading " + source.string() + ": it became shorter");
        writeAll(to, chunk.data(), std::size_t(got));
        copied += std::size_t(got);
    }
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The whole content of a regular file, `name` in the folder open as `folder` (or
// AT_FDCWD); UnexpectedFile for anything but a regular file within the size,
// std::system_error for an I/O error.
struct OpenFile {
    FileDescriptor file;
    std::size_t size = 0;  // as it was when opened
};

// A regular file within the size, open for reading; UnexpectedFile for anything else.
OpenFile openToRead(int folder, const fs::path& path, std::size_t maxBytes, int flags) {
    // Non-blocking so that a FIFO put in the file's place cannot hang the open.
    FileDescriptor file(::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags));
    if (file.get() < 0) fail(errno, "opening " + path.string());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) fail(errno, "reading " + path.string());
    if (!S_ISREG(info.st_mode)) throw UnexpectedFile("reading " + path.string() + ": not a regular file");
    if (std::uint64_t(info.st_size) > maxBytes) throw UnexpectedFile("reading " + path.string() + ": too large");
    return {std::move(file), std::size_t(info.st_size)};
}

// Up to `room` bytes from the file's position on; 0 at its end.
std::size_t readSome(int file, void* into, std::size_t room, const fs::path& path) {
    for (;;) {
        const ssize_t got = ::read(file, into, room);
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) fail(errno, "reading " + path.string());
    }
}

template <typename Bytes> Bytes readOpenFile(const OpenFile& opened, const fs::path& path, std::size_t maxBytes) {
    Bytes bytes;
    bytes.reserve(opened.size + JsonDocument::padding);  // so a document can be read in place
    adviseHugePages(bytes.data(), bytes.capacity());
    bytes.resize(opened.size);
    std::size_t filled = 0;
    for (;;) {
        // Once the file's size is read, a small read tells whether it grew meanwhile, so
        // that the buffer is not made larger (and copied) just to find the end.
        char probe[4096];
        const bool full = filled == bytes.size();
        char* const into = full ? probe : reinterpret_cast<char*>(bytes.data()) + filled;
        const std::size_t got = readSome(opened.file.get(), into, full ? sizeof probe : bytes.size() - filled, path);
        if (got == 0) break;
        if (full) {
            if (bytes.size() + std::size_t(got) > maxBytes)
                throw UnexpectedFile("reading " + path.string() + ": too large");
            bytes.insert(bytes.end(), probe, probe + got);
        }
        filled += std::size_t(got);
    }
    bytes.resize(filled);
    return bytes;
}

template <typename Bytes> Bytes readFile(int folder, const fs::path& path, std::size_t maxBytes, int flags = 0) {
    return readOpenFile<Bytes>(openToRead(folder, path, maxBytes, flags), path, maxBytes);
}

// A history document as read: the history, or whether it is damaged (its content is not
// a history, or it is not a file we could have written) or could not be read (error).
struct DocumentRead {
    std::optional<History> history;
    OpenFile read;  // the file of a history, still open, and how much of it was read
    bool damaged = false;
    std::error_code error;
};

DocumentRead readHistory(const fs::path& path, std::size_t maxBytes) {
    DocumentRead read;
    try {
        OpenFile opened = openToRead(AT_FDCWD, path, maxBytes, 0);
        std::size_t size = 0;
        read.history = decodeHistoryInPieces(
            [&](char* into, std::size_t room) {
                const std::size_t got = readSome(opened.file.get(), into, room, path);
                if ((size += got) > maxBytes) throw UnexpectedFile("reading " + path.string() + ": too large");
                return got;
            },
            opened.size);
        if (!read.history) {  // laid out otherwise, or damaged: read whole, it tells which
            if (::lseek(opened.file.get(), 0, SEEK_SET) != 0) fail(errno, "reading " + path.string());
            std::string bytes = readOpenFile<std::string>(opened, path, maxBytes);
            size = bytes.size();
            // The bytes go as soon as they are parsed, before the entries are made from them.
            read.history = Store::makeDecoder().decodeTaking<History>(std::move(bytes));
        }
        opened.size = size;  // what the file itself is copied from
        read.read = std::move(opened);
    } catch (const DecodingError&) {
        read.damaged = true;
    } catch (const UnexpectedFile&) {
        read.damaged = true;
    } catch (const std::system_error& error) {  // EIO, EACCES and the like: the file may be fine
        read.error = error.code();
    } catch (const std::bad_alloc&) {
        read.error = std::make_error_code(std::errc::not_enough_memory);
    } catch (const std::exception&) {
        read.error = std::make_error_code(std::errc::io_error);
    }
    return read;
}

// Renames without replacing an existing file; 0, or the errno of the failure.
int moveAside(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing name too.
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0) return errno;
    (void)::unlinkat(fromFolder, from, 0);
    return 0;
}

// The blob folder, opened without following a symbolic link in its place; -1 (errno
// set) when it cannot be.
int openBlobFolder(const fs::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Names made by fileStamp: "yyyyMMdd-HHmmss".
bool isFileStamp(std::string_view text) {
    if (text.size() != 15 || text[8] != '-') return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 8 && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

// The names in the folder open as `folder`, "." and ".." left out; none when it cannot be listed.
std::optional<std::vector<std::string>> namesIn(int folder) {
    const int listed = ::dup(folder);
    if (listed < 0) return std::nullopt;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return std::nullopt;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(entries, ::closedir);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) return std::nullopt;
    return names;
}

std::string_view lastComponent(std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool namesABlob(std::string_view component) { return !component.empty() && component != "." && component != ".."; }

std::string homeDirectory(const std::map<std::string, std::string>& environment) {
    if (auto home = environment.find("HOME"); home != environment.end() && !home->second.empty()) return home->second;
    std::string buffer(16384, '\0');
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

}  // namespace

fs::path Store::defaultDirectory(const std::map<std::string, std::string>& environment) {
    const auto value = [&](const char* name) {
        auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    };
    if (std::string chosen = value("VELLUMOR_DATA_DIR"); !chosen.empty()) {
        if (chosen == "~") return homeDirectory(environment);
        if (chosen.starts_with("~/")) return fs::path(homeDirectory(environment)) / chosen.substr(2);
        return chosen;
    }
    // The XDG rule: a relative XDG_DATA_HOME is ignored.
    if (fs::path dataHome = value("XDG_DATA_HOME"); dataHome.is_absolute()) return dataHome / "Vellumor";
    return fs::path(homeDirectory(environment)) / ".local" / "share" / "Vellumor";
}

std::map<std::string, std::string> Store::processEnvironment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return environment;
}

std::string Store::encode(const History& history) { return makeEncoder(false).encode(history); }

std::string Store::fileStamp(Date date) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyyMMdd-HHmmss"), icu::Locale("en_US_POSIX"), status);
    icu::UnicodeString text;
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(date).time_since_epoch().count();
    format.format(UDate(millis), text);
    std::string stamp;
    if (U_FAILURE(status)) return "00000000-000000";
    text.toUTF8String(stamp);
    return stamp;
}

Store::LoadResult Store::loadHistory() const {
    using Outcome = LoadResult::Outcome;
    const fs::path path = historyURL();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return {History(), std::nullopt, Outcome::missing, {}};

    DocumentRead document = readHistory(path, historyByteLimit);
    if (document.history) {
        try {
            atomicWrite(directory, backupURL(), [&](int backup) {
                copyFile(document.read.file.get(), backup, 0, document.read.size, path);
            });
        } catch (const std::exception&) {  // a missing backup only weakens a later recovery
        }
        return {std::move(*document.history), std::nullopt, Outcome::read, {}};
    }

    History backup = readHistory(backupURL(), historyByteLimit).history.value_or(History());
    // Only damage is set aside; a document that could not be read may be whole.
    if (!document.damaged) return {std::move(backup), std::nullopt, Outcome::unreadable, document.error};
    std::string name(setAsidePrefix);
    name += fileStamp(std::chrono::system_clock::now()) + ".json";
    const fs::path place = directory / name;
    if (const int error = moveAside(AT_FDCWD, path.c_str(), AT_FDCWD, place.c_str()); error != 0)
        return {std::move(backup), std::nullopt, Outcome::notSetAside, std::error_code(error, std::generic_category())};
    return {std::move(backup), place, Outcome::setAside, {}};
}

void Store::removeLeftoverTemporaryFiles() const {
    FileDescriptor data(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (data.get() < 0) return;  // nothing was ever saved here, or it cannot be read
    removeTemporaryFiles(data.get(), [](std::string_view target) {
        return target == historyFileName || target == backupFileName || target == settingsFileName ||
               target == picturesWithoutTextFileName;
    });
    FileDescriptor blobs(::openat(data.get(), std::string(blobFolderName).c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (blobs.get() < 0) return;
    removeTemporaryFiles(blobs.get(), [](std::string_view target) { return !target.starts_with('.'); });
}

void Store::saveHistory(const History& history, Purge purge) const { writeHistoryData(encode(history), purge); }

void Store::writeHistoryData(std::string_view bytes, Purge purge) const {
    HistoryWrite write(*this);
    write.append(bytes);
    write.finish({}, 0, purge);
}

namespace {

// A history document of `bytes` bytes could not be read back: it would be set aside at
// the next start.
void refuseBeyondLimit(const Store& store, std::size_t bytes) {
    if (bytes > store.historyByteLimit) fail(EFBIG, "saving " + store.historyURL().string());
}

}  // namespace

Store::HistoryWrite::~HistoryWrite() { discard(); }

void Store::HistoryWrite::open() { file_ = createTemporaryFile(store_.directory, historyFileName, path_).release(); }

void Store::HistoryWrite::discard() {
    if (file_ >= 0) ::close(std::exchange(file_, -1));
    if (!path_.empty()) (void)::unlink(path_.c_str());
    path_.clear();
}

void Store::HistoryWrite::append(std::string_view bytes) {
    if (failure_) return;
    try {
        refuseBeyondLimit(store_, size_ + bytes.size());
        if (file_ < 0) open();
        writeAll(file_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        size_ += bytes.size();
    } catch (...) {
        failure_ = std::current_exception();
        discard();
    }
}

void Store::HistoryWrite::finish(std::string_view inserted, std::size_t at, Purge purge) {
    if (!inserted.empty() && at > size_) throw std::logic_error("inserted past the end of the document");
    if (!failure_) {
        try {
            refuseBeyondLimit(store_, size_ + inserted.size());
            if (file_ < 0) open();  // nothing was appended
            if (!inserted.empty()) {
                // Written out again into a second temporary file, with the bytes in their place.
                HistoryWrite whole(store_);
                whole.open();
                copyFile(file_, whole.file_, 0, at, path_);
                writeAll(whole.file_, reinterpret_cast<const std::uint8_t*>(inserted.data()), inserted.size());
                copyFile(file_, whole.file_, at, size_ - at, path_);
                discard();
                path_ = std::exchange(whole.path_, {});
                file_ = std::exchange(whole.file_, -1);
                size_ += inserted.size();
            }
            if (::fsync(file_) != 0) fail(errno, "flushing " + path_);
            if (::rename(path_.c_str(), store_.historyURL().c_str()) != 0)
                fail(errno, "replacing " + store_.historyURL().string());
            path_.clear();  // it is the document now
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    if (failure_) {
        discard();
        std::rethrow_exception(failure_);
    }
    const FileDescriptor document(std::exchange(file_, -1));
    flushFolder(store_.directory);
    // After the document, so that a crash in between leaves the new document whole.
    if (purge.backup)
        atomicWrite(store_.directory, store_.backupURL(), [&](int backup) {
            copyFile(document.get(), backup, 0, size_, store_.historyURL());
        });
    if (purge.setAsideCopies) store_.removeSetAsideCopies();
}

void Store::removeSetAsideCopies() const {
    FileDescriptor data(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (data.get() < 0) return;
    const auto names = namesIn(data.get());
    if (!names) return;
    for (const auto& name : *names) {
        const std::string_view view = name;
        if (view.starts_with(setAsidePrefix) && view.ends_with(".json") &&
            isFileStamp(view.substr(setAsidePrefix.size(), view.size() - setAsidePrefix.size() - 5))) {
            struct stat info {};
            // Removing a link or a file never touches what a link names; a folder stays.
            if (::fstatat(data.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
                (void)::unlinkat(data.get(), name.c_str(), 0);
        } else if (view.starts_with(keptBlobsPrefix) && isFileStamp(view.substr(keptBlobsPrefix.size()))) {
            FileDescriptor kept(::openat(data.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (kept.get() < 0) continue;
            for (const auto& blob : namesIn(kept.get()).value_or(std::vector<std::string>{}))
                if (isOwnBlobName(blob)) (void)::unlinkat(kept.get(), blob.c_str(), 0);
            (void)::unlinkat(data.get(), name.c_str(), AT_REMOVEDIR);  // stays when anything else is in it
        }
    }
}

AppSettings Store::loadSettings(const AppSettings& fallback) const {
    try {
        return makeDecoder().decode<AppSettings>(readFile<std::string>(AT_FDCWD, settingsURL(), maxSettingsBytes));
    } catch (const std::exception&) {  // missing, unreadable or not an object: the defaults
        return fallback;
    }
}

void Store::save(const AppSettings& settings) const {
    atomicWrite(directory, settingsURL(), asBytes(makeEncoder(true).encode(settings)));
}

std::string Store::loadPicturesWithoutText() const {
    try {
        return readFile<std::string>(AT_FDCWD, picturesWithoutTextURL(), maxPicturesWithoutTextBytes, O_NOFOLLOW);
    } catch (const std::exception&) {  // missing, a link, too large or unreadable: read them again
        return {};
    }
}

void Store::savePicturesWithoutText(std::string_view bytes) const {
    if (!bytes.empty()) return atomicWrite(directory, picturesWithoutTextURL(), asBytes(bytes));
    if (::unlink(picturesWithoutTextURL().c_str()) != 0 && errno != ENOENT)
        fail(errno, "removing " + picturesWithoutTextURL().string());
}

fs::path Store::blobURL(std::string_view name) const { return blobDirectory() / lastComponent(name); }

bool Store::isOwnBlobName(std::string_view name) {
    constexpr std::size_t idLength = 36;
    if (name.size() <= idLength || !UUID::parse(name.substr(0, idLength))) return false;
    const std::string_view ending = name.substr(idLength);
    return ending == ".png" || ending == "-preview.png" || ending == ".rtf" || ending == ".html";
}

std::optional<std::vector<std::string>> Store::blobFileNames() const {
    FileDescriptor folder(openBlobFolder(blobDirectory()));
    if (folder.get() < 0) {
        if (errno == ENOENT) return std::vector<std::string>{};
        return std::nullopt;  // unlistable, or not a folder of its own
    }
    return namesIn(folder.get());
}

void Store::writeBlob(std::span<const std::uint8_t> bytes, std::string_view name) const {
    if (!namesABlob(lastComponent(name))) fail(EINVAL, "writing a blob without a file name");
    struct stat info {};
    if (::lstat(blobDirectory().c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        fail(ELOOP, "writing into " + blobDirectory().string());
    atomicWrite(blobDirectory(), blobURL(name), bytes);
}

void Store::writeBlob(std::string_view bytes, std::string_view name) const { writeBlob(asBytes(bytes), name); }

std::optional<std::vector<std::uint8_t>> Store::readBlob(std::string_view name) const {
    if (!namesABlob(lastComponent(name))) return std::nullopt;
    FileDescriptor folder(openBlobFolder(blobDirectory()));
    if (folder.get() < 0) return std::nullopt;
    try {
        return readFile<std::vector<std::uint8_t>>(folder.get(), std::string(lastComponent(name)), maxBlobBytes,
                                                   O_NOFOLLOW);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void Store::removeBlobs(const std::vector<std::string>& names) const {
    if (names.empty()) return;
    FileDescriptor folder(openBlobFolder(blobDirectory()));
    if (folder.get() < 0) return;
    for (const auto& name : names) {
        const std::string component(lastComponent(name));
        // unlinkat removes a link, never what it names; failures are skipped.
        if (isOwnBlobName(component)) (void)::unlinkat(folder.get(), component.c_str(), 0);
    }
}

std::optional<fs::path> Store::moveBlobsAside(const std::vector<std::string>& names) const {
    std::vector<std::string> own;
    for (const auto& name : names)
        if (isOwnBlobName(lastComponent(name))) own.emplace_back(lastComponent(name));
    if (own.empty()) return std::nullopt;
    FileDescriptor blobs(openBlobFolder(blobDirectory()));
    if (blobs.get() < 0) return std::nullopt;
    std::string name(keptBlobsPrefix);
    name += fileStamp(std::chrono::system_clock::now());
    const fs::path kept = directory / name;
    // A folder of that name made a moment ago is used too: nothing in it is replaced.
    if (::mkdir(kept.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    FileDescriptor folder(::open(kept.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) return std::nullopt;
    bool moved = false;
    for (const auto& blob : own) moved = moveAside(blobs.get(), blob.c_str(), folder.get(), blob.c_str()) == 0 || moved;
    if (!moved) {
        (void)::unlinkat(AT_FDCWD, kept.c_str(), AT_REMOVEDIR);  // only when empty
        return std::nullopt;
    }
    try {
        flushFolder(kept);
        flushFolder(blobDirectory());
        flushFolder(directory);
    } catch (const std::exception&) {  // the moves are done; only their durability is weaker
    }
    return kept;
}

}  // namespace vellumor
