// The calling page's own window, through the shell's window operations.
import { invoke } from './bridge.js'

// What the shell emits when the frame or "plugin:window|close" asks a page that
// listens for it whether its window may close.
export const CLOSE_REQUESTED = 'tovanel://close-requested'

export const requestWindowClose = () => invoke('plugin:window|close')

export const destroyWindow = () => invoke('plugin:window|destroy')
