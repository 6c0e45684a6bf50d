# The post-process programs of the field frame, in the game's order (kCustomShaderNames).
set(CUSTOM_PROGRAMS blur blur3 red4 glare dofp dofpe dof1 dof1e dofb lumi1 lumi2 dfmix
                    mix aa grad dist soft cloud ssao ssref vlmt zconv mmask gamma)
# Of these, the programs whose pass writes the target that then holds the scene colour (depth
# of field): the demo ships them as copies of its full-screen copy program, which the devices
# draw as a plain textured copy, so that the scene still reaches the picture where a program they
# do not know would leave that target empty.
set(CUSTOM_PROGRAMS_AS_COPY dofp dofpe dof1 dofb)
