/*
 * Decodes the first frame of an in-memory GIF through giflib into an ArgbImage. The decoder opens
 * giflib on a memory source, then walks the records to the terminator: a graphics control
 * extension ahead of the first frame supplies the transparent index, the first frame is painted
 * onto the screen area, and later frames are passed over and counted. Errors from giflib and from
 * the decoder's own checks end in exceptions, and the handle is closed as the decoder unwinds.
 */
#include "images/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "tool_errors.h"

namespace kvodither {
namespace {

struct MemorySource {
  std::span<const uint8_t> bytes;
  size_t offset = 0;
  bool truncated = false;
};

// Giflib's read callback. A short count makes giflib report an error of its own choosing, so the
// shortage is also recorded in the source, where fail() looks for it.
int read_from(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<MemorySource*>(gif->UserData);
  size_t wanted = size_t(count);
  if (source->bytes.size() - source->offset < wanted) {
    source->truncated = true;
    wanted = source->bytes.size() - source->offset;
  }
  std::memcpy(out, source->bytes.data() + source->offset, wanted);
  source->offset += wanted;
  return static_cast<int>(wanted);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

class GifDecoder {
 public:
  GifDecoder(std::span<const uint8_t> bytes, const std::string& name)
      : name_(name) {
    // The bytes must be in place before DGifOpen, which reads the GIF signature and screen
    // description through read_from at once.
    source_.bytes = bytes;
    int error = 0;
    gif_.reset(DGifOpen(&source_, read_from, &error));
    // No handle exists here to hold the error, so the code is passed in; fail() without an
    // argument needs an open gif_.
    if (!gif_) fail(error);
  }

  [[noreturn]] void fail(int error) const {
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
    // The truncated flag counts whatever the code says, since running out of bytes can surface as
    // another giflib error.
    if (source_.truncated || error == D_GIF_ERR_READ_FAILED ||
        error == D_GIF_ERR_EOF_TOO_SOON) {
      throw file_failure(name_, "truncated GIF data");
    }
    const char* text = GifErrorString(error);
    throw file_failure(name_, std::string("damaged GIF data (") +
                                  (text != nullptr ? text : "unknown") + ")");
  }
  [[noreturn]] void fail() const { fail(gif_->Error); }
  [[noreturn]] void damaged(const std::string& why) const {
    throw file_failure(name_, "damaged GIF data (" + why + ")");
  }

  ArgbImage decode(ProgressBar& bar) {
    GifFileType* gif = gif_.get();
    ArgbImage image;
    int frames = 0;
    int transparent = NO_TRANSPARENT_COLOR;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    do {
      if (DGifGetRecordType(gif, &record) == GIF_ERROR) fail();
      if (record == IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetImageDesc(gif) == GIF_ERROR) fail();
        if (frames == 0) {
          read_frame(image, transparent, bar);
        } else {
          // Later frames are still read through, to reach the terminator and get the count, so a
          // file cut short in its second frame is refused.
          skip_frame();
        }
        ++frames;
      } else if (record == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) fail();
        // The block applies to the frame that follows it, so those after the first frame are
        // ignored. block[0] is the length and the data starts at block + 1.
        if (code == GRAPHICS_EXT_FUNC_CODE && frames == 0 && block != nullptr) {
          GraphicsControlBlock control{};
          if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR) {
            damaged("a bad graphics control block");
          }
          transparent = control.TransparentColor;
        }
        // The remaining sub-blocks must be drained up to the null block, or the next record type
        // would be read from the middle of the extension.
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) fail();
        }
      }
    } while (record != TERMINATE_RECORD_TYPE);
    if (frames == 0) damaged("no picture in it");
    if (frames > 1) {
      (void)std::fprintf(stderr,
                         "kvodither: %s: %d frames; only the first is read\n",
                         name_.c_str(), frames);
    }
    return image;
  }

 private:
  void read_frame(ArgbImage& image, int transparent, ProgressBar& bar) {
    GifFileType* gif = gif_.get();
    const GifImageDesc& frame = gif->Image;
    // A frame's own colour table takes precedence over the screen's.
    const ColorMapObject* map =
        frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr) damaged("no colour table");
    if (frame.Width < 1 || frame.Height < 1 || frame.Left < 0 ||
        frame.Top < 0) {
      damaged("a frame of no pixels");
    }
    // The screen, grown to take a frame that reaches beyond it, as some
    // writers make them and the common readers show them.
    const int64_t width = std::max<int64_t>(
        gif->SWidth, int64_t{frame.Left} + frame.Width);
    const int64_t height = std::max<int64_t>(
        gif->SHeight, int64_t{frame.Top} + frame.Height);
    if (!fits_pixel_limit(width, height)) {
      throw file_failure(name_, too_large_reason(width, height));
    }
    image = blank_image(static_cast<int32_t>(width),
                        static_cast<int32_t>(height));
    // What the frame leaves of the screen shows the background colour, or
    // nothing when the frame has a transparent index, as the common readers
    // show it.
    if (frame.Width < image.width || frame.Height < image.height) {
      const ColorMapObject* screen_map = gif->SColorMap;
      const int background = gif->SBackGroundColor;
      uint32_t fill = 0;
      if (transparent == NO_TRANSPARENT_COLOR && screen_map != nullptr &&
          background < screen_map->ColorCount) {
        const GifColorType& color = screen_map->Colors[background];
        fill = argb(0xFF, color.Red, color.Green, color.Blue);
      }
      std::fill(image.pixels.begin(), image.pixels.end(), fill);
    }
    std::vector<GifPixelType> row(size_t(frame.Width));
    // Interlaced rows come in four passes: every 8th from 0, every 8th from
    // 4, every 4th from 2 and every 2nd from 1.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    int done = 0;
    // Giflib hands rows over in file order, so the passes decide where each one lands. At height
    // 10 they are 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; a pass that starts beyond a low
    // frame's height reads nothing.
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kStart[pass] : 0;
      const int step = frame.Interlace ? kStep[pass] : 1;
      for (int y = start; y < frame.Height; y += step) {
        if (DGifGetLine(gif, row.data(), frame.Width) == GIF_ERROR) fail();
        // The picture was grown to hold Left + Width and Top + Height, so this row lies inside it.
        uint32_t* out = image.pixels.data() +
                        size_t(frame.Top + y) * size_t(image.width) +
                        size_t(frame.Left);
        for (int x = 0; x < frame.Width; ++x) {
          const int index = row[size_t(x)];
          // A transparent pixel keeps the 0 it was given by blank_image or the fill. Testing this
          // before the range check allows a transparent index beyond the colour table;
          // NO_TRANSPARENT_COLOR is -1 and matches no index.
          if (index == transparent) continue;
          if (index >= map->ColorCount) {
            damaged("a colour index beyond the colour table");
          }
          const GifColorType& color = map->Colors[index];
          out[x] = argb(0xFF, color.Red, color.Green, color.Blue);
        }
        // Rows are counted across passes, not taken from y, so progress rises steadily to 1 for
        // interlaced frames too.
        bar.advance(double(++done) / frame.Height);
      }
    }
  }

  // Steps over the frame's compressed blocks without unpacking them, until giflib gives a null
  // block.
  void skip_frame() {
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif_.get(), &code_size, &block) == GIF_ERROR) fail();
    while (block != nullptr) {
      if (DGifGetCodeNext(gif_.get(), &block) == GIF_ERROR) fail();
    }
  }

  const std::string& name_;
  MemorySource source_;
  // Declared after source_ so that it is destroyed first: giflib holds a pointer to source_ until
  // the handle is closed.
  std::unique_ptr<GifFileType, GifCloser> gif_;
};

}  // namespace

ArgbImage decode_gif(std::span<const uint8_t> bytes, const std::string& name,
                     ProgressBar& bar) {
  GifDecoder decoder(bytes, name);
  return decoder.decode(bar);
}

}  // namespace kvodither
