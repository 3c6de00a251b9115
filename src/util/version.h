// SPDX-License-Identifier: GPL-3.0-or-later
// The program's version and every text the person sees it in. The number is the project's version,
// given to every library by the build, so the package, the window and the boxes cannot disagree.
#pragma once

#ifndef TARVIK_VERSION
#error "TARVIK_VERSION must be defined by the build"
#endif

inline constexpr char MAIN_CAPTION[] = "Qel v" TARVIK_VERSION;    // the window and every box
inline constexpr char ABOUT_VERSION[] = "Tarvik v" TARVIK_VERSION;  // the about page's version line
inline constexpr char VERSION_ANSWER[] = "Tarvik " TARVIK_VERSION;  // what --version prints
