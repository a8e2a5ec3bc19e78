#include "palette/replacement_file.h"

#include <cerrno>
#include <chrono>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kvo {

namespace {

#if defined(_WIN32)
constexpr NativePath::value_type kTemporaryStem[] = L".kvoDither-";
constexpr NativePath::value_type kTemporaryExtension[] = L".tmp";
constexpr NativePath::value_type kHexDigits[] = L"0123456789abcdef";

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

// "x" creates the file or fails if the name exists, in one step. Sets
// *error to the errno value of a failure.
std::FILE* open_exclusive(const NativePath& name, int* error) {
  std::FILE* file = nullptr;
  *error = _wfopen_s(&file, name.c_str(), L"wbx");
  return *error == 0 ? file : nullptr;
}

bool sync_to_disk(std::FILE* file) { return _commit(_fileno(file)) == 0; }

bool move_over(const NativePath& from, const NativePath& to) {
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_file(const NativePath& name) { _wremove(name.c_str()); }
#else
constexpr NativePath::value_type kTemporaryStem[] = ".kvoDither-";
constexpr NativePath::value_type kTemporaryExtension[] = ".tmp";
constexpr NativePath::value_type kHexDigits[] = "0123456789abcdef";

bool is_separator(char c) { return c == '/'; }

// "x" creates the file or fails if the name exists, in one step, and the
// new file gets the permissions that "wb" would give it. Sets *error to the
// errno value of a failure.
std::FILE* open_exclusive(const NativePath& name, int* error) {
  errno = 0;
  std::FILE* file = std::fopen(name.c_str(), "wbx");
  *error = file == nullptr ? errno : 0;
  return file;
}

bool sync_to_disk(std::FILE* file) {
  // Without this a crash soon after the rename can leave an empty target on
  // file systems that write the rename before the data. A file system that
  // has no sync at all answers EINVAL, which is no failure of the write.
  return fsync(fileno(file)) == 0 || errno == EINVAL;
}

bool move_over(const NativePath& from, const NativePath& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const NativePath& name) { std::remove(name.c_str()); }
#endif

std::FILE* create_new_standard(void*, const NativePath& name,
                               bool* name_taken) {
  int error = 0;
  std::FILE* file = open_exclusive(name, &error);
  *name_taken = error == EEXIST;
  return file;
}

bool write_standard(void*, std::FILE* file, const void* bytes,
                    std::size_t count) {
  return std::fwrite(bytes, 1, count, file) == count;
}

bool close_standard(void*, std::FILE* file) {
  const bool flushed = std::fflush(file) == 0 && sync_to_disk(file);
  const bool closed = std::fclose(file) == 0;
  return flushed && closed;
}

// A well-mixed 64-bit value (splitmix64's finaliser), so that nearby inputs
// give unrelated names.
uint64_t mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15u;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

// Exclusive creation makes a taken name harmless, so a handful of attempts
// with fresh names is enough; more would only mask a folder that refuses
// every name.
constexpr int kNameAttempts = 16;

}  // namespace

FileOutput standard_file_output() {
  return {&create_new_standard, &write_standard, &close_standard, nullptr};
}

NativePath temporary_name_beside(const NativePath& target, uint64_t token) {
  std::size_t folder_length = target.size();
  while (folder_length > 0 && !is_separator(target[folder_length - 1])) {
    --folder_length;
  }
  NativePath name = target.substr(0, folder_length);
  name += kTemporaryStem;
  for (int shift = 60; shift >= 0; shift -= 4) {
    name += kHexDigits[(token >> shift) & 0xFu];
  }
  name += kTemporaryExtension;
  return name;
}

ReplacementFile::ReplacementFile(const NativePath& target,
                                 const FileOutput& output)
    : target_(target), output_(output) {
  // No state may outlive a call, so the names come from the clock and this
  // object's address rather than from a counter or the rand() generator,
  // whose sequence belongs to the host.
  const uint64_t seed =
      static_cast<uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count()) ^
      static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(this));
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary_ = temporary_name_beside(
        target, mix(seed + static_cast<uint64_t>(attempt)));
    bool name_taken = false;
    file_ = output_.create_new(output_.context, temporary_, &name_taken);
    if (file_ != nullptr || !name_taken) return;
  }
}

ReplacementFile::~ReplacementFile() {
  if (file_ != nullptr) abandon();
}

bool ReplacementFile::write(const void* bytes, std::size_t count) {
  if (file_ == nullptr || failed_) return false;
  failed_ = !output_.write(output_.context, file_, bytes, count);
  return !failed_;
}

bool ReplacementFile::commit() {
  if (file_ == nullptr) return false;
  if (failed_) {
    abandon();
    return false;
  }
  std::FILE* file = file_;
  file_ = nullptr;
  if (!output_.close(output_.context, file) ||
      !move_over(temporary_, target_)) {
    remove_file(temporary_);
    return false;
  }
  return true;
}

void ReplacementFile::abandon() {
  output_.close(output_.context, file_);
  file_ = nullptr;
  remove_file(temporary_);
}

}  // namespace kvo
