# The post-process programs of the field frame, in the game's order (kCustomShaderNames).
set(CUSTOM_PROGRAMS blur blur3 red4 glare dofp dofpe dof1 dof1e dofb lumi1 lumi2 dfmix
                    mix aa grad dist soft cloud ssao ssref vlmt zconv mmask gamma)
