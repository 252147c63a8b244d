// Above the layers: may include anything, and is not checked.
#pragma once
#include "main/app.cpp"
#include "gui/editor/editor.cpp"
