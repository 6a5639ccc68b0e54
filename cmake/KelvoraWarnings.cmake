# Common compile settings for Kelvora targets.
#
# -ffp-contract=off keeps the numbers independent of the build: a fused multiply-add would change
# roundings in the mapping and the curve synthesis.
function(kelvora_target_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -ffp-contract=off)
  if(KELVORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(KELVORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Globs the sources of a layer folder (not recursive).
macro(kelvora_glob_sources out dir)
  file(GLOB ${out} CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
endmacro()
