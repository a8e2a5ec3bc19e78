target_sources(kvoDither_core PRIVATE
  reduce/diffusion_exports.cpp
  reduce/error_diffusion.cpp
  reduce/posterize.cpp
)
