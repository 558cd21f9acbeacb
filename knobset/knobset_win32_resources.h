// Resource numbers of the Windows program file, shared by the resource
// script and the window code.
#ifndef KNOBSET_KNOBSET_WIN32_RESOURCES_H_
#define KNOBSET_KNOBSET_WIN32_RESOURCES_H_

// The icon group (defined with the version information in knobset.rc).
#define KNOBSET_ICON 1
// The window's background picture and the buttons' picture, as PNG data.
#define KNOBSET_BACKGROUND_PICTURE 101
#define KNOBSET_BUTTON_PICTURE 102

#endif  // KNOBSET_KNOBSET_WIN32_RESOURCES_H_
