// Fuzzes VRAMSaveFileBMPW. Each input decodes to one call: the picture's
// sizes and depth, its indices and palette (buffers of exactly the size the
// header states), the name to write (plain, UTF-8, through a dangling link,
// in a missing folder, or one the call must refuse) and whether an earlier
// file stands there. The files go to a scratch folder of each run (in
// /dev/shm where there is one, so that the writer's fsync is cheap). On
// every run:
//   - a refused call returns 0 and leaves the folder as it was: no file, no
//     temporary file, an earlier file unchanged;
//   - an accepted call returns 1 and leaves exactly the one file, which the
//     tests' own reader decodes back to the indices and palette given, with
//     every unused bit 0; a link stays a link.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/folder_snapshot.h"
#include "fuzz_check.h"
#include "input_bytes.h"
#include "kvoDither.h"
#include "palette/bmp_reader.h"
#include "support/scratch_folder.h"

namespace kvo::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxBytes = 1 << 18;

// A fresh folder for each run, removed at its end: libFuzzer leaves by
// _Exit, so a folder kept for the whole process would outlive it.
class ScratchRun {
 public:
  ScratchRun() {
    std::error_code error;
    const fs::path base =
        fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
            ? fs::path("/dev/shm")
            : fs::temp_directory_path();
    std::string name = (base / "kvo-fuzz-bmp-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    folder_ = name;
  }
  ~ScratchRun() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  ScratchRun(const ScratchRun&) = delete;
  ScratchRun& operator=(const ScratchRun&) = delete;

  const fs::path& path() const { return folder_; }

 private:
  fs::path folder_;
};

std::wstring wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// The name a call is given, and the file it writes if it is accepted.
struct Target {
  bool null_path = false;
  std::wstring path;
  bool convertible = false;  // a name the call turns into a file name
  std::string written;       // relative to the folder; "" when none is
  bool link = false;         // the name is a link to `written`
};

Target decode_target(InputBytes& in, const fs::path& scratch) {
  const std::string folder = scratch.string() + "/";
  Target t;
  switch (in.u8() % 8) {
    case 0:
      t.null_path = true;
      break;
    case 1:
      break;  // the empty path
    case 2:
      t.convertible = true;
      t.path = wide(folder) + L"caf\u00E9 \U0001F600.bmp";
      t.written = "caf\xC3\xA9 \xF0\x9F\x98\x80.bmp";
      break;
    case 3:
      t.path = wide(folder) + L"lone" + wchar_t(0xD800) + L".bmp";
      break;
    case 4:
      t.path = wide(folder) + L"beyond" + wchar_t(0x110000) + L".bmp";
      break;
    case 5:
      t.convertible = true;
      t.path = wide(folder + "link");
      t.written = "real/new.bmp";
      t.link = true;
      break;
    case 6:
      t.convertible = true;
      t.path = wide(folder + "missing/picture.bmp");
      break;
    default:
      t.convertible = true;
      t.path = wide(folder + "picture.bmp");
      t.written = "picture.bmp";
  }
  return t;
}

int64_t stride_of(int32_t width, int bits) {
  return (int64_t{width} * bits + 31) / 32 * 4;
}

int run_one(const uint8_t* data, std::size_t size) {
  InputBytes in(data, size);
  const int32_t width = fuzzed_size(in, 48);
  const int32_t height = fuzzed_size(in, 48);
  const uint8_t depth_choice = in.u8();
  const int32_t bits = depth_choice < 240
                           ? in.one_of<int32_t>({1, 4, 8})
                           : in.one_of<int32_t>({0, 2, 16, 24, -1, 9});
  const bool valid_depth = bits == 1 || bits == 4 || bits == 8;
  const bool valid_sizes = width >= 1 && height >= 1;
  const int64_t index_bytes =
      valid_sizes && int64_t{width} * height <= kMaxBytes
          ? stride_of(width, 8) * height
          : kMaxBytes + 1;
  const bool fits_format =
      valid_sizes && valid_depth &&
      54 + 4 * (int64_t{1} << bits) + stride_of(width, bits) * height <=
          INT32_MAX;
  const ScratchRun run;
  const fs::path& scratch = run.path();
  const Target target = decode_target(in, scratch);
  const bool old_file = in.flag();
  // The checks pass: the call reads the picture, and writes it if it can
  // create the file.
  const bool checks_pass =
      valid_sizes && valid_depth && fits_format && target.convertible;
  const bool accepted = checks_pass && !target.written.empty();
  if (checks_pass && index_bytes > kMaxBytes) return 0;

  // A call that fails its checks gets small buffers, which it must not read.
  std::vector<uint8_t> indices(
      static_cast<std::size_t>(index_bytes > kMaxBytes ? 64 : index_bytes));
  std::vector<uint8_t> palette(4 *
                               (valid_depth ? std::size_t{1} << bits : 256));
  in.fill(palette.data(), palette.size());
  in.fill(indices.data(), indices.size());
  // Each index below 2^bits, as the header asks of the caller.
  if (valid_depth) {
    for (uint8_t& index : indices) {
      index = static_cast<uint8_t>(index & ((1u << bits) - 1));
    }
  }

  fs::create_directory(scratch / "real");
  fs::create_symlink("real/new.bmp", scratch / "link");
  if (old_file && !target.written.empty()) {
    test::write_file(scratch / target.written, {1, 2, 3});
  }
  const auto before = test::snapshot_of(scratch);
  const int32_t result =
      VRAMSaveFileBMPW(target.null_path ? nullptr : target.path.c_str(),
                       indices.data(), width, height, bits, palette.data());
  const auto after = test::snapshot_of(scratch);
  KVO_FUZZ_CHECK(result == (accepted ? 1 : 0));
  if (!accepted) {
    KVO_FUZZ_CHECK(after == before);
  } else {
    KVO_FUZZ_CHECK(fs::is_symlink(scratch / "link"));
    std::vector<std::string> names;
    names.reserve(after.size());
    for (const auto& [name, content] : after) names.push_back(name);
    std::vector<std::string> expected = {"link", "real", target.written};
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()),
                   expected.end());
    KVO_FUZZ_CHECK(names == expected);

    const auto decoded =
        test::read_bmp(test::read_file(scratch / target.written));
    KVO_FUZZ_CHECK(decoded.has_value());
    KVO_FUZZ_CHECK(decoded->width == width && decoded->height == height);
    KVO_FUZZ_CHECK(decoded->bits_per_pixel == bits);
    KVO_FUZZ_CHECK(decoded->colors_used == (1u << bits));
    KVO_FUZZ_CHECK(decoded->palette == palette);
    KVO_FUZZ_CHECK(decoded->unused_bits_zero);
    const int64_t stride = stride_of(width, 8);
    for (int32_t y = 0; y < height; ++y) {
      const auto row = indices.begin() + y * stride;
      KVO_FUZZ_CHECK(
          std::equal(row, row + width,
                     decoded->rows[static_cast<std::size_t>(y)].begin()));
    }
  }
  return 0;
}

}  // namespace
}  // namespace kvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return kvo::fuzz::run_one(data, size);
}
