// Folders and files of the source and build trees that tests, benchmarks and fuzz targets read,
// found at run time. The macros that name them (set by velmarch_data_paths in cmake/Velmarch.cmake)
// hold paths relative to their tree, so no compiled unit spells the clone's own folder and a
// compiler cache shared by clones of one commit finds what another clone compiled.
#pragma once

namespace velmarch_data_paths {

// The tree's root joined with `relative` (none: the root itself). The text lives as long as the
// program.
const char* InSource(const char* relative);
const char* InBuild(const char* relative);

}  // namespace velmarch_data_paths
