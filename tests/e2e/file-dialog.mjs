// GTK's file chooser answered from the keyboard through xdotool, the way a
// user would. No window manager runs on the test display, so the dialog is
// given the keyboard by hand.
import { execFileSync } from 'node:child_process'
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

// The X primary selection's text; empty when nobody holds one.
function primarySelection() {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'primary'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
  } catch {
    return ''
  }
}

// Whether the text field that has the keyboard holds `text`: ctrl+a selects
// all of it, and GTK makes a selection the primary one. The selection is
// emptied first, so that an earlier one is never read as this one.
async function fieldHolds(text) {
  execFileSync('xclip', ['-selection', 'primary', '-i', '/dev/null'], { stdio: 'ignore' })
  xdotool('key', 'ctrl+a')
  for (let attempt = 0; attempt < 100; attempt += 1) {
    const held = primarySelection()
    if (held === text) return true
    if (held !== '') return false
    await pause(50)
  }
  return false
}

// Chooses the folder `folder` in the folder chooser titled `title`. No window
// manager runs on the test display: the dialog takes the keyboard itself.
// The folder is typed as a location and accepted. Keys sent while the
// chooser is still loading can be lost, and a Return on an empty location
// accepts whatever the chooser shows: the location is read back before each
// Return, and typed again while the chooser stays.
export async function chooseFolder(title, folder) {
  const dialog = await waitForDialog(title)
  await waitFor(() => xdotool('getwindowfocus') === dialog, 'the chooser to have the keyboard')
  const open = () => xdotool('search', '--onlyvisible', '--name', '.*').split('\n').includes(dialog)
  const location = `${folder}/`
  for (let attempt = 1; attempt <= 24; attempt += 1) {
    // The chooser shows its folder after it has loaded it; typing earlier can be lost.
    await pause(800)
    if (!open()) return
    if (xdotool('getwindowfocus') !== dialog) xdotool('windowfocus', '--sync', dialog)
    xdotool('key', 'ctrl+l')
    xdotool('key', 'ctrl+a')
    xdotool('type', '--delay', '5', location)
    if (!(await fieldHolds(location))) continue
    if (!open()) return
    xdotool('key', 'Return')
  }
  await waitFor(() => !open(), 'the chooser to close')
}

// Closes the dialog titled `title` without choosing anything.
export async function cancelDialog(title) {
  await answerDialog(title, { key: 'Escape' })
}
