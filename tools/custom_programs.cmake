# The post-process programs of the field frame, in the game's order (kCustomShaderNames).
set(CUSTOM_PROGRAMS blur blur3 red4 glare dofp dofpe dof1 dof1e dofb lumi1 lumi2 dfmix
                    mix aa grad dist soft cloud ssao ssref vlmt zconv mmask gamma)
# A program listed here is shipped as a copy of the demo's full-screen copy program, which the
# devices draw as a plain textured copy: for a pass that writes the target that then holds the
# scene colour, so that the scene still reaches the picture where a program they do not know
# would leave that target empty. The anti-aliasing's and the depth of field's programs are drawn
# by both devices now, so none is.
set(CUSTOM_PROGRAMS_AS_COPY)
