target_sources(kvoDither_core PRIVATE
  frame/argument_checks.cpp
  frame/byte_ladder.cpp
  frame/cpu_features.cpp
  frame/level_table.cpp
  frame/slice_timer.cpp
  frame/version.cpp
)
