target_sources(kvoDither_core PRIVATE
  palette/bmp_writer.cpp
  palette/candidate_cells.cpp
  palette/candidate_cells_avx2.cpp
  palette/color_census.cpp
  palette/color_points.cpp
  palette/kmeans_refinement.cpp
  palette/median_cut_boxes.cpp
  palette/nearest_palette.cpp
  palette/nearest_palette_avx2.cpp
  palette/nearest_palette_neon.cpp
  palette/palette_builder.cpp
  palette/palette_cache.cpp
  palette/palette_groups.cpp
  palette/palette_mapping.cpp
  palette/palette_mapping_avx2.cpp
  palette/palette_mapping_neon.cpp
)
