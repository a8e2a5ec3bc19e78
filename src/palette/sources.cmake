target_sources(kvoDither_core PRIVATE
  palette/bmp_writer.cpp
  palette/color_census.cpp
  palette/nearest_cells.cpp
  palette/nearest_palette.cpp
  palette/nearest_palette_avx2.cpp
  palette/nearest_palette_neon.cpp
  palette/palette_cache.cpp
  palette/palette_groups.cpp
  palette/palette_mapping.cpp
  palette/palette_mapping_avx2.cpp
  palette/palette_mapping_neon.cpp
  palette/palette_threshold.cpp
  palette/palette_threshold_avx2.cpp
  palette/palette_threshold_neon.cpp
  palette/threshold_offsets.cpp
)
