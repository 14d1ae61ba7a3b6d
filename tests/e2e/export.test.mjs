// The viewer's exports through the real save dialog: GTK's file chooser,
// answered with the keyboard the way a user would.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { fileURLToPath } from 'node:url'
import { answerDialog, cancelDialog, saveAs } from './file-dialog.mjs'
import { inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { pause, waitFor, windowWith, xdotool } from './screens.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const logo = path.join(here, '..', '..', 'ui', 'public', 'myrtel.png')
const internals = 'window.__TOVANEL_INTERNALS__'
const visibleWindows = () => xdotool('search', '--onlyvisible', '--class', '.').split('\n')
// A dialog's window, not a popup such as the name entry's completion list,
// which may come up meanwhile too.
const isDialog = (id) => {
  try {
    return execFileSync('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'], { encoding: 'utf8' }).includes('_NET_WM_WINDOW_TYPE_DIALOG')
  } catch {
    return false
  }
}

describe('exports from the viewer window', () => {
  let appData
  let program
  let photo
  before(async () => {
    appData = makeDataFolder()
    photo = path.join(appData, 'photo.png')
    copyFileSync(logo, photo)
    program = await startProgram(appData, [photo])
    const { driver } = program
    await driver.switchTo().window(await waitFor(() => windowWith(driver, '?viewer='), 'the viewer'))
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  it('writes the chosen file in the format asked for, whatever its name', async () => {
    const target = path.join(appData, 'chosen.png')
    const exported = inPage(
      program.driver,
      `return ${internals}.invoke('export_image', {
         inputPath: args[0], config: [90, null, 'jpeg', 90], dialogTitle: 'Export picture' })`,
      photo,
    )
    await saveAs('Export picture', target)
    assert.deepEqual(await exported, { ok: true, value: target })
    assert.deepEqual([...readFileSync(target).subarray(0, 3)], [0xff, 0xd8, 0xff])
  })

  it('replaces a file only after asking, and leaves nothing beside it', async () => {
    const target = path.join(appData, 'old.ico')
    writeFileSync(target, 'old')
    const exported = inPage(
      program.driver,
      `return ${internals}.invoke('export_ico', { inputPath: args[0], sizes: [16, 48], dialogTitle: 'Export icon' })`,
      photo,
    )
    let settled = false
    exported.finally(() => {
      settled = true
    })
    await answerDialog('Export icon', { key: 'ctrl+a' }, { type: target })
    const shown = visibleWindows()
    // GTK asks before replacing: nothing is written until its "Replace" (alt+r).
    // A first Return may only close the name entry's completion list: Return
    // is pressed again after a few seconds without the question, for a minute.
    let question
    for (let attempt = 0; attempt < 12 && !question; attempt += 1) {
      xdotool('key', 'Return')
      for (let wait = 0; wait < 100 && !question; wait += 1) {
        await pause(50)
        question = visibleWindows().find((id) => !shown.includes(id) && isDialog(id))
      }
    }
    assert.ok(question, 'the question whether to replace')
    await pause(300)
    assert.equal(settled, false)
    assert.equal(readFileSync(target, 'utf8'), 'old')
    // Keys sent to a loaded machine can be lost: Replace again while the
    // question stays up and the export has not answered.
    for (let attempt = 0; attempt < 30 && !settled; attempt += 1) {
      if (attempt % 4 === 0 && visibleWindows().includes(question)) {
        xdotool('windowfocus', '--sync', question)
        xdotool('key', 'alt+r')
      }
      await pause(500)
    }
    assert.deepEqual(await exported, { ok: true, value: target })
    const icon = readFileSync(target)
    assert.deepEqual([...icon.subarray(0, 6)], [0, 0, 1, 0, 2, 0])
    assert.deepEqual(
      readdirSync(appData).filter((name) => name.startsWith('.old.ico')),
      [],
    )
  })

  it('reports a closed dialog as cancelled and writes nothing', async () => {
    const before = readdirSync(appData).sort()
    const exported = inPage(
      program.driver,
      `return ${internals}.invoke('export_pdf', { inputPaths: [args[0]], dialogTitle: 'Export PDF' })`,
      photo,
    )
    await cancelDialog('Export PDF')
    assert.deepEqual(await exported, { ok: false, error: '{"code":"VIEWER_EXPORT_CANCELLED"}' })
    assert.deepEqual(readdirSync(appData).sort(), before)
  })
})
