#include "platform/nxqutils.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int max_frames = 128;
// The report leaves out the frames of the report writer and of the handler.
constexpr int skipped_frames = 2;

// Everything the signal handler writes apart from the stack dump, formatted
// beforehand: a handler may not allocate or call printf. A block is never
// changed after it is published, so the handler sees a complete one, and never
// freed: a handler on another thread may still be reading a replaced one, and
// nothing tells when it is done. Each block points to the one it replaced, so
// retired blocks stay reachable and leak checkers keep quiet; there are a
// handful per run, one per change of what they show.
struct CrashTexts {
    std::string header;          // "<name> <version>, built for <platform>\n"
    std::string footer;
    std::string backtrace_path;  // empty: no per-user directory
    std::string sigquit;
    std::string sigabrt;
    std::string sigfpe;
    std::string sigsegv;
    const CrashTexts* replaced = nullptr;
};

// What a report says before anything was set: the identity as printf would
// show null texts.
const CrashTexts unset_texts{"(null) (null), built for (null)\n", "(null)", "",
                             "SIGQUIT caught: (null)\n\n", "SIGABRT caught: (null)\n\n",
                             "SIGFPE caught: (null)\n\n", "Segmentation Fault: (null)\n\n"};

std::atomic<const CrashTexts*> published{&unset_texts};

std::string text_or_null(const char* text)
{
    return text ? text : "(null)";
}

CrashTexts* make_crash_texts()
{
    auto* texts = new CrashTexts;
    std::string title = text_or_null(nxq_crash_title());
    texts->header = text_or_null(nxq_name()) + " " + text_or_null(nxq_version()) + ", built for " +
                    text_or_null(nxq_platform()) + "\n";
    texts->footer = text_or_null(nxq_crash_footer());
    if (const char* user_dir = nxq_user_dir())
        texts->backtrace_path = std::string(user_dir) + "/backtrace.txt";
    texts->sigquit = "SIGQUIT caught: " + title + "\n\n";
    texts->sigabrt = "SIGABRT caught: " + title + "\n\n";
    texts->sigfpe = "SIGFPE caught: " + title + "\n\n";
    texts->sigsegv = "Segmentation Fault: " + title + "\n\n";
    return texts;
}

// write() may stop short, and a signal may interrupt it.
void write_all(int fd, const char* text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void write_text(int fd, const char* text)
{
    write_all(fd, text, std::strlen(text));
}

void write_text(int fd, const std::string& text)
{
    write_all(fd, text.data(), text.size());
}

const std::string* message_for(const CrashTexts& texts, int signal_number)
{
    switch (signal_number) {
    case SIGQUIT: return &texts.sigquit;
    case SIGABRT: return &texts.sigabrt;
    case SIGFPE: return &texts.sigfpe;
    case SIGSEGV: return &texts.sigsegv;
    default: return nullptr;
    }
}

void crash_handler(int signal_number)
{
    const CrashTexts& texts = *published.load();
    const std::string* message = message_for(texts, signal_number);
    if (!texts.backtrace_path.empty()) {
        int fd = open(texts.backtrace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            nxq_write_crash_report(fd, nullptr);
            close(fd);
        }
    }
    nxq_write_crash_report(STDERR_FILENO, message ? message->c_str() : nullptr);
    _exit(128 + signal_number);
}

}  // namespace

// Called by the platform utilities whenever the identity, the footer, the
// title or the per-user directory changes. Main thread only.
void nxq_refresh_crash_texts()
{
    CrashTexts* texts = make_crash_texts();
    texts->replaced = published.load();
    published.store(texts);
}

void nxq_install_crash_handler()
{
    nxq_refresh_crash_texts();
    // The first backtrace() loads the unwinder, which may allocate: do it
    // now rather than inside the handler.
    void* frames[1];
    backtrace(frames, 1);
    for (int signal_number : {SIGFPE, SIGQUIT, SIGABRT, SIGSEGV})
        std::signal(signal_number, crash_handler);
}

void nxq_write_crash_report(int fd, const char* message)
{
    const CrashTexts& texts = *published.load();
    write_text(fd, texts.header);
    if (message)
        write_text(fd, message);
    write_text(fd, texts.footer);
    write_text(fd, "Stack dump:\n{\n");
    void* frames[max_frames];
    int count = backtrace(frames, max_frames);
    for (int i = skipped_frames; i < count; ++i) {
        write_text(fd, "\t");
        backtrace_symbols_fd(&frames[i], 1, fd);
    }
    write_text(fd, "}\n\n");
}
