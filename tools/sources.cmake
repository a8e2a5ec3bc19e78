# The tool's parts, everything but main, as paths from this folder: read by
# tools/CMakeLists.txt and by the fuzz targets, which compile them again
# with their instrumentation.
set(KVODITHER_PARTS_SOURCES
  cli/command_examples.cpp
  cli/command_io.cpp
  cli/command_line.cpp
  cli/diffusion_options.cpp
  cli/level_options.cpp
  cli/manual_page.cpp
  cli/named_sources.cpp
  cli/palette_options.cpp
  cli/palette_commands.cpp
  cli/reduce_commands.cpp
  cli/subcommand_table.cpp
  cli/utility_commands.cpp
  demo/demo_command.cpp
  demo/demo_page.cpp
  demo/demo_picture.cpp
  io/held_signals.cpp
  io/input_file.cpp
  io/output_file.cpp
  io/parallel_run.cpp
  io/standard_output.cpp
  io/utf8_to_wide.cpp
  io/write_failure.cpp
  images/argb_image.cpp
  images/bmp_reader.cpp
  images/gif_reader.cpp
  images/gif_writer.cpp
  images/truecolor_bmp_writer.cpp
  images/image_format.cpp
  images/image_reader.cpp
  images/indexed_form.cpp
  images/jpeg_reader.cpp
  images/png_reader.cpp
  images/png_writer.cpp
  images/pnm_reader.cpp
  images/pnm_writer.cpp
  images/resampling.cpp
  images/tiff_reader.cpp
  images/webp_reader.cpp
  images/webp_writer.cpp
  library_calls/dib_image.cpp
  library_calls/named_kernels.cpp
  library_calls/palette_dithers.cpp
  library_calls/palette_pipeline.cpp
  library_calls/pixel_utilities.cpp
  library_calls/reducers.cpp
  library_calls/sliced_run.cpp
  palettes/builtin_palettes.cpp
  palettes/grey_conversion.cpp
  palettes/hex_colors.cpp
  palettes/palette_files.cpp
  progress/progress_bar.cpp
  thresholds/bayer_matrix.cpp
  thresholds/blue_noise.cpp
  thresholds/matrix_files.cpp
)
list(TRANSFORM KVODITHER_PARTS_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
# And the source made from the palette files, in the including folder's
# build folder.
include(${CMAKE_CURRENT_LIST_DIR}/palettes/embedded_palettes.cmake)
kvo_embedded_palettes(kvo_embedded_palettes_source)
list(APPEND KVODITHER_PARTS_SOURCES ${kvo_embedded_palettes_source})
