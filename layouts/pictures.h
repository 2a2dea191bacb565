#pragma once
// The pictures of the windows (the icon, the completion picture, the emblem
// and the type badges), compiled into the program as the resources under
// ":/layouts/".

namespace layouts {

// Makes the pictures readable. Every window that shows one calls this while
// it is built, so that it is whole however it is made; calls after the first
// do nothing.
void registerPictures();

} // namespace layouts
