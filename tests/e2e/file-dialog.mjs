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
// A first Return may only close the name entry's completion list, and on a
// loaded machine keys sent while the chooser is still settling can be lost,
// so Return is pressed again while the dialog stays, and the name is typed
// anew now and then.
export async function saveAs(title, file) {
  const dialog = await answerDialog(title, { key: 'ctrl+a' }, { type: file }, { key: 'Return' })
  const open = () => xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n').includes(dialog)
  for (let attempt = 1; attempt <= 24; attempt += 1) {
    await pause(500)
    if (!open()) return
    xdotool('windowfocus', '--sync', dialog)
    if (attempt % 6 === 0) {
      xdotool('key', 'ctrl+a')
      xdotool('type', '--delay', '5', file)
    }
    xdotool('key', 'Return')
  }
  if (open()) throw new Error(`the dialog "${title}" did not take ${file}`)
}

// Chooses the folder `folder` in the folder chooser titled `title`. No window
// manager runs on the test display: the dialog takes the keyboard itself. It
// opens on its recent files, where Select stays greyed: Home first
// (alt+Home), then the folder typed as a location and accepted. Keys sent
// while the chooser is still loading a folder can be lost, and a loaded
// machine makes that take a while: the whole answer is given again while the
// chooser stays.
export async function chooseFolder(title, folder) {
  const dialog = await waitForDialog(title)
  await waitFor(() => xdotool('getwindowfocus') === dialog, 'the chooser to have the keyboard')
  const open = () => xdotool('search', '--onlyvisible', '--name', '.*').split('\n').includes(dialog)
  for (let attempt = 1; attempt <= 24; attempt += 1) {
    // The chooser shows its folder after it has loaded it; typing earlier can be lost.
    await pause(800)
    if (!open()) return
    if (xdotool('getwindowfocus') !== dialog) xdotool('windowfocus', '--sync', dialog)
    xdotool('key', 'alt+Home')
    await pause(500)
    if (!open()) return
    xdotool('key', 'ctrl+l')
    xdotool('key', 'ctrl+a')
    xdotool('type', '--delay', '5', `${folder}/`)
    await pause(500)
    if (!open()) return
    xdotool('key', 'Return')
  }
  await waitFor(() => !open(), 'the chooser to close')
}

// Closes the dialog titled `title` without choosing anything.
export async function cancelDialog(title) {
  await answerDialog(title, { key: 'Escape' })
}
