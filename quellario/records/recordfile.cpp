/*
 * Writes a record file whole or not at all, and handles a per-user file that could not be read.
 * replace_record_file has the caller fill an archive backed by a ByteStore over a memory vector,
 * so a writer that throws never touches the disk, then passes the finished bytes to
 * nxq_replace_user_file through record_write_bytes. set_aside_record_file renames a damaged file
 * away and copy_aside_record_file copies one that is still in use. When either fails it marks the
 * name with nxq_keep_user_file, which replace_record_file then reports as a file kept from
 * writing. report_record_file sends a line to both the log and standard error.
 */
#include "quellario/records/recordfile.h"

#include "platform/nxqutils.h"
#include "vexlor/archive.h"
#include "vexlor/datastore.h"
#include "vexlor/debugstream.h"
#include "vexlor/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

namespace {

// A store that grows with every write; what the record writers fill before
// anything touches the disk.
class ByteStore : public vlx::DataStore {
public:
    explicit ByteStore(std::vector<unsigned char>& bytes) : _bytes(bytes) {}

    // Never fails: the vector grows to fit any write, and any bytes skipped between the old end
    // and offset are zero-filled by resize. Example: an empty store written 4 bytes at offset 10
    // becomes 14 bytes long.
    std::int32_t write(std::uint32_t offset, const void* bytes, std::int32_t length) override
    {
        if (length <= 0)
            return 0;
        // Summed in size_t so an offset near UINT32_MAX plus the length cannot wrap around.
        std::size_t end = std::size_t(offset) + std::size_t(length);
        if (_bytes.size() < end)
            _bytes.resize(end);
        std::memcpy(_bytes.data() + offset, bytes, std::size_t(length));
        return length;
    }

    std::int32_t read(std::uint32_t offset, void* destination, std::int32_t length) override
    {
        // Reads at or past the end return 0; a read that crosses the end returns only what is
        // left. Example: size 10, offset 8, length 4 copies 2 bytes.
        if (length <= 0 || offset >= _bytes.size())
            return 0;
        std::size_t count = std::min(std::size_t(length), _bytes.size() - offset);
        std::memcpy(destination, _bytes.data() + offset, count);
        return std::int32_t(count);
    }

private:
    // A reference, so the caller's vector must outlive the store and sees every write directly.
    std::vector<unsigned char>& _bytes;  // owned by the caller
};

bool record_write_bytes(FILE* file, void* context)
{
    const auto& bytes = *static_cast<const std::vector<unsigned char>*>(context);
    // True only when every byte was written; an empty vector writes nothing and counts as success.
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

bool replace_record_file(const std::string& name, const std::function<void(vlx::Archive&)>& fill,
                         std::string* failure)
{
    std::vector<unsigned char> bytes;
    try {
        // The archive lives only inside the try, so it is destroyed before the bytes are handed
        // on, and any std::exception from building or filling it ends the call with the disk
        // untouched.
        vlx::Archive archive(name, new ByteStore(bytes), 0, 0, true);
        fill(archive);
    } catch (const std::exception& error) {
        if (failure)
            *failure = error.what();
        return false;
    }
    errno = 0;
    if (nxq_replace_user_file(name.c_str(), record_write_bytes, &bytes))
        return true;
    const std::string reason = nxq_replace_failure();
    // A file kept from writing is reported first, then the platform's reason, then a generic
    // message when the reason is empty.
    if (failure)
        *failure = nxq_user_file_kept(name.c_str()) ? "the file could not be read and stays as it is"
                   : !reason.empty()                 ? reason
                                                     : "the file could not be written";
    return false;
}

std::string set_aside_record_file(const std::string& name)
{
    const vlx::UserFileCheck copy = vlx::check_user_file(name.c_str());
    // With no per-user file there is nothing to move, and the name is not marked.
    if (copy.state == vlx::UserFileCheck::missing)
        return "left where it is";
    std::string error;
    const std::string kept = vlx::set_aside_user_file(copy.path, &error);
    // An empty result means the rename failed, and error holds why; the file is then protected for
    // the rest of the run instead.
    if (!kept.empty())
        return "kept as " + nxq_aside_name(copy.path, kept);
    nxq_keep_user_file(name.c_str());
    return "not moved aside (" + error + ") and not written in this run";
}

std::string copy_aside_record_file(const std::string& name)
{
    const vlx::UserFileCheck original = vlx::check_user_file(name.c_str());
    // Default reason for a file that is missing; a file that exists but is unreadable reports the
    // check's own reason.
    std::string reason = original.state == vlx::UserFileCheck::unreadable ? original.reason : "the file is gone";
    if (original.state == vlx::UserFileCheck::readable) {
        reason = "every name for a copy is taken";
        // Beside the file itself, where the player links it from elsewhere,
        // as a file set aside would be.
        const std::string linked = nxq_link_target(original.path);
        // For a linked file the copy is made beside and from the link target, not beside the link.
        const std::string file = linked.empty() ? original.path : linked;
        // The names damage is kept under, taken only when free: an earlier
        // copy stays whatever it holds.
        for (int number = 0; number < max_record_copies; ++number) {
            // Names tried in turn: file.damaged, file.damaged.1, up to file.damaged.99.
            const std::string copy = file + ".damaged" + (number ? "." + std::to_string(number) : "");
            std::error_code error;
            // copy_options::none refuses an existing target with file_exists, so an earlier copy
            // is never overwritten and the loop moves on to the next name.
            if (std::filesystem::copy_file(file, copy, std::filesystem::copy_options::none, error))
                return "copied to " + nxq_aside_name(original.path, copy);
            if (error == std::errc::file_exists)
                continue;
            // Only a name that was free fails otherwise: what stands there
            // now is a copy cut short, and no copy.
            reason = error.message();
            std::error_code ignored;
            std::filesystem::remove(copy, ignored);
            break;
        }
    }
    // Reached on every failure: file gone, unreadable, all max_record_copies names taken, or a
    // copy error.
    nxq_keep_user_file(name.c_str());
    return "could not be copied aside (" + reason + ") and is not written in this run";
}

void report_record_file(const std::string& line)
{
    // Each line goes to both the log and standard error.
    vlx::log_stream << line << std::endl;
    std::cerr << line << std::endl;
}
