// Reading the text in stored pictures in a process of its own, the text reader installed
// beside the picture library. Tesseract looks at its deadline and at a cancel flag only
// between words, and its layout analysis before them can take far longer than any limit;
// a process can be stopped at any moment. So the reader is killed the moment a reading is
// cancelled or runs out of time, and its address space is capped. Between pictures it
// waits with its language data loaded; once let go of, the program holds none of it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/TextRecognition.h"
#include "core/TextReaderProtocol.h"

namespace vellumor {

class TextReaderProcess {
public:
    // The reader program's file name, in the picture library's folder.
    static constexpr const char* programName = "vellumor-text-reader";
    // Where the installed (or built) program is, from the folder of the running program.
    static std::filesystem::path installedProgram();

    // The most address space a reader may take. The pictures that take most (a page of
    // dense small print, a photograph of the largest size read) stay within a third of it.
    static constexpr std::uint64_t memoryCap = std::uint64_t{1} << 30;
    // How long past its time limit a reading may still answer: the engine stops at the
    // limit between words, and then hands over the words it read.
    static constexpr std::chrono::milliseconds answerGrace{500};

    struct Options {
        std::filesystem::path program = installedProgram();
        // After the program's name; the reader takes its languages ("eng+nld").
        std::vector<std::string> arguments;
        // None leaves the address space as it is. An AddressSanitizer build reserves
        // terabytes of it at start, so no cap can be set for it.
        std::optional<std::uint64_t> memoryCap = defaultMemoryCap();
    };
    static std::optional<std::uint64_t> defaultMemoryCap();
    // The installed reader in these languages.
    static Options reading(const TextRecognition::Languages& languages);

    explicit TextReaderProcess(Options options);
    // Kills the reader, if one runs.
    ~TextReaderProcess();
    TextReaderProcess(const TextReaderProcess&) = delete;
    TextReaderProcess& operator=(const TextReaderProcess&) = delete;

    // The text in the stored PNG, "" when it has none. "" too when the reading ran out of
    // time or memory, or the reader died or answered anything but a well-formed reply: such
    // a picture would do the same at every try. None when the reading was cancelled, the
    // file is not a regular file within bounds, the picture cannot be decoded, or no reader
    // could be started or load its language data.
    // `control.cancelled` is asked every few milliseconds; whatever ends a reading early
    // kills the reader, and the next picture starts another.
    std::optional<std::string> read(const std::filesystem::path& png, const TextRecognition::Control& control);

    // Ends the reader between pictures, giving back everything it held.
    void stop();

    // The reader's process while one runs.
    std::optional<pid_t> pid() const;

private:
    // How a step of talking to the reader ended: `failed` is the reader's doing (gone, or
    // an answer that is no reply), `pictureFailed` the stored file's.
    enum class Wait { done, cancelled, outOfTime, failed, pictureFailed };
    bool start(const TextRecognition::Control& control);
    Wait send(int file, std::uint64_t bytes, const TextRecognition::Control& control,
              std::chrono::steady_clock::time_point deadline);
    Wait receive(std::uint8_t* into, std::size_t bytes, const TextRecognition::Control& control,
                 std::chrono::steady_clock::time_point deadline);
    Wait awaitReply(TextReaderProtocol::Reply& reply, std::string& text, const TextRecognition::Control& control,
                    std::chrono::steady_clock::time_point deadline);
    Wait awaitSocket(short events, const TextRecognition::Control& control,
                     std::chrono::steady_clock::time_point deadline) const;

    Options options_;
    pid_t pid_ = -1;
    int socket_ = -1;
};

}  // namespace vellumor
