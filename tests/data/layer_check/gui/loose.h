// A file in gui/ itself, outside every room.
#pragma once
