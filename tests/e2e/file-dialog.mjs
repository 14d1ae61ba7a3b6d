// GTK's file chooser answered from the keyboard through xdotool, the way a
// user would. No window manager runs on the test display, so the dialog is
// given the keyboard by hand.
import { pause, waitFor, xdotool } from './screens.mjs'

// The visible window titled exactly `title`.
export function waitForDialog(title) {
  return waitFor(() => xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n')[0], `the dialog "${title}"`)
}

// Waits for the dialog titled `title`, focuses it and plays `steps` into it:
// { type: 'text' } types, { key: 'ctrl+a' } presses.
export async function answerDialog(title, ...steps) {
  const dialog = await waitForDialog(title)
  // The chooser shows its folder after it has loaded it; typing earlier can be lost.
  await pause(800)
  xdotool('windowfocus', '--sync', dialog)
  for (const step of steps) {
    if (step.type) xdotool('type', '--delay', '5', step.type)
    else xdotool('key', step.key)
  }
  return dialog
}

// Names the file `file` in the save dialog titled `title` and accepts it.
// A first Return may only close the name entry's completion list, so Return
// is pressed again while the dialog stays.
export async function saveAs(title, file) {
  const dialog = await answerDialog(title, { key: 'ctrl+a' }, { type: file }, { key: 'Return' })
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await pause(500)
    if (!xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n').includes(dialog)) return
    xdotool('windowfocus', '--sync', dialog)
    xdotool('key', 'Return')
  }
}

// Closes the dialog titled `title` without choosing anything.
export async function cancelDialog(title) {
  await answerDialog(title, { key: 'Escape' })
}
