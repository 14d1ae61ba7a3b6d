// The login entry across starts of the real program: a desktop's "don't start
// at login" survives the rewrite at the next start.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { readFileSync, realpathSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { binary, makeDataFolder, ownEnv, removeDataFolder } from './harness.mjs'
import { waitFor } from './screens.mjs'

function readEntry(file) {
  try {
    return readFileSync(file, 'utf8')
  } catch {
    return ''
  }
}

function execOf(entry) {
  const value = /^Exec=(.*)$/m.exec(entry)?.[1] ?? ''
  return value.replace(/^"(.*)"$/, '$1')
}

function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve()
    child.once('exit', () => resolve())
  })
}

describe('the autostart entry across two starts', () => {
  let appData
  let env
  let entryFile
  const running = []
  before(() => {
    appData = makeDataFolder()
    env = ownEnv(appData)
    entryFile = path.join(appData, 'config', 'autostart', 'com.tovanel.desktop.desktop')
  })
  after(() => {
    for (const child of running) if (child.exitCode === null) child.kill('SIGKILL')
    removeDataFolder(appData)
  })

  function start() {
    const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'inherit'] })
    running.push(child)
    return child
  }

  async function stop(child) {
    child.kill('SIGTERM')
    await ended(child)
  }

  it('keeps the Hidden=true the user set in between', async () => {
    const program = realpathSync(binary)
    const first = start()
    const written = await waitFor(
      () => execOf(readEntry(entryFile)) === program && readEntry(entryFile),
      'the first entry',
    )
    assert.match(written, /^X-GNOME-Autostart-enabled=true$/m)
    assert.doesNotMatch(written, /^Hidden=/m)
    await stop(first)

    // The session settings turn it off; meanwhile the program was moved.
    writeFileSync(
      entryFile,
      written.replace(/^Exec=.*$/m, 'Exec=/old/place/tovanel-desktop') + 'Hidden=true\n',
    )

    const second = start()
    const rewritten = await waitFor(
      () => execOf(readEntry(entryFile)) === program && readEntry(entryFile),
      'the second start to rewrite the entry',
    )
    await stop(second)
    assert.match(rewritten, /^Hidden=true$/m)
    assert.equal(rewritten, written + 'Hidden=true\n')
  })
})
