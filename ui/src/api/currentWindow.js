// The calling page's own window, through the shell's window operations.
import { invoke, listen } from './bridge.js'

// What the shell emits when the frame or "plugin:window|close" asks a page that
// listens for it whether its window may close.
export const CLOSE_REQUESTED = 'tovanel://close-requested'

export const requestWindowClose = () => invoke('plugin:window|close')

export const destroyWindow = () => invoke('plugin:window|destroy')

// Listens for the close request; resolves with the function that stops.
export const onCloseRequested = (handler) => listen(CLOSE_REQUESTED, handler)
