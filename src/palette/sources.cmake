target_sources(kvoDither_core PRIVATE
)
