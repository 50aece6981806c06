# Placeholder until the catalogue generator exists: an empty id enum.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/wk_gui_ids.h "#pragma once\nenum WK_GuiMessage : int { WK_MSG_NONE = -1 };\n")
