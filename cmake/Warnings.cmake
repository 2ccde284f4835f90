# Warnings for everything we compile; the voice libraries also pin their numerics:
# no fused multiply-add and no reassociation, so the product and sum rules hold.
add_compile_options(-Wall -Wextra)
set(CORVANE_VOICE_FLAGS -ffp-contract=off -fno-fast-math -fno-math-errno)

function(corvane_voice_library target)
  target_compile_options(${target} PRIVATE ${CORVANE_VOICE_FLAGS})
endfunction()
