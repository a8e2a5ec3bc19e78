target_sources(kvoDither_core PRIVATE
  files/native_path.cpp
  files/replacement_file.cpp
  files/wide_path.cpp
)
