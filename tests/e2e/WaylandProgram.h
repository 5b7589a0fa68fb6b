// What the end-to-end tests on a Wayland compositor share: the program started until it
// listens on its socket, and window-less clipboard owners that say what they were asked for.
// Needs VELLUMOR_WL_OWNER, the path of the tests' data-control owner.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "OwnerProcess.h"
#include "Program.h"

namespace vellumor::e2e {

// Where the running program listens for a second start.
inline fs::path programSocket() {
    return fs::path(std::getenv("XDG_RUNTIME_DIR")) / "vellumor" / "app.vellumor.Vellumor.socket";
}

// The program on this data folder, once its socket is there (or it has ended, a failure).
inline std::unique_ptr<ProgramProcess> startUntilListening(const fs::path& data) {
    auto program = std::make_unique<ProgramProcess>(data);
    EXPECT_TRUE(testing::waitUntil([&] { return !program->isRunning() || fs::exists(programSocket()); }, 20s) &&
                program->isRunning())
        << "the program did not start";
    return program;
}

// A window-less owner of the clipboard with these types and values, which tells what it
// was asked for ("send TYPE").
inline std::unique_ptr<OwnerProcess> own(const QStringList& offer) {
    auto owner = std::make_unique<OwnerProcess>(VELLUMOR_WL_OWNER, offer);
    EXPECT_TRUE(owner->ready()) << "the owner did not take the clipboard";
    return owner;
}

inline std::unique_ptr<OwnerProcess> ownText(const QString& text) {
    return own({"text/plain;charset=utf-8", text, "text/plain", text});
}

}  // namespace vellumor::e2e
