# The tool's parts, everything but main, as paths from this folder: read by
# tools/CMakeLists.txt and by the fuzz targets, which compile them again
# with their instrumentation.
set(KVODITHER_PARTS_SOURCES
  cli/command_io.cpp
  cli/command_line.cpp
  cli/level_options.cpp
  cli/manual_page.cpp
  cli/named_sources.cpp
  cli/palette_commands.cpp
  cli/reduce_commands.cpp
  cli/subcommand_table.cpp
  cli/utility_commands.cpp
  demo/demo_command.cpp
  demo/demo_page.cpp
  demo/demo_picture.cpp
  files/input_file.cpp
  files/output_file.cpp
  files/standard_output.cpp
  files/wide_path.cpp
  images/argb_image.cpp
  images/bmp_reader.cpp
  images/bmp_writer.cpp
  images/image_format.cpp
  images/image_reader.cpp
  images/indexed_form.cpp
  images/jpeg_reader.cpp
  images/png_reader.cpp
  images/png_writer.cpp
  images/pnm_reader.cpp
  images/pnm_writer.cpp
  methods/dib_image.cpp
  methods/diffusion_kernels.cpp
  methods/palette_pipeline.cpp
  methods/pixel_utilities.cpp
  methods/reducers.cpp
  methods/sliced_run.cpp
  palettes/builtin_palettes.cpp
  palettes/hex_colors.cpp
  palettes/median_cut.cpp
  palettes/palette_files.cpp
  progress/progress_bar.cpp
  thresholds/bayer_matrix.cpp
  thresholds/blue_noise.cpp
  thresholds/matrix_files.cpp
)
list(TRANSFORM KVODITHER_PARTS_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
