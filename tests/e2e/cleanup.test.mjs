// A test file's clean-up ends what the file started and left running, waits
// until it has ended, and only then removes the home those processes write
// into; however the file ends, the clean-up neither fails it nor leaves
// anything of it behind.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { randomUUID } from 'node:crypto'
import { existsSync, readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { describe, it } from 'node:test'

const file = path.join(import.meta.dirname, 'leaves-running.mjs')

// The pids of the running processes whose environment holds `entry`, wherever
// they were left (a bus's services are left to init).
function carrying(entry) {
  const found = []
  for (const name of readdirSync('/proc').filter((one) => /^\d+$/.test(one))) {
    try {
      const state = readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1][0]
      if (state !== 'Z' && readFileSync(`/proc/${name}/environ`, 'latin1').split('\0').includes(entry)) found.push(name)
    } catch {
      // gone meanwhile
    }
  }
  return found
}

function run(how, what) {
  const entry = `TOVANEL_CLEANUP_CASE=${randomUUID()}`
  const child = spawn(process.execPath, [file, how, ...what], {
    env: { ...process.env, [entry.split('=')[0]]: entry.split('=')[1] },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let out = ''
  let err = ''
  child.stdout.on('data', (chunk) => (out += chunk))
  child.stderr.on('data', (chunk) => (err += chunk))
  return new Promise((resolve) => {
    child.once('close', (code, signal) => resolve({ code, signal, home: out.trim(), err, left: carrying(entry) }))
  })
}

describe("a test file's clean-up", () => {
  const cases = [
    { name: 'a program writing into the home as it ends', how: 'exit', what: ['writer'] },
    { name: "a session bus's settings service saving into the home", how: 'exit', what: ['bus'] },
    { name: 'a stopped program', how: 'exit', what: ['stopped'] },
    { name: 'all of them, the file ended by SIGTERM', how: 'SIGTERM', what: ['writer', 'bus', 'stopped'] },
  ]
  for (const { name, how, what } of cases) {
    it(`ends and waits for ${name} before the home goes`, async () => {
      const ended = await run(how, what)
      assert.deepEqual(
        { code: ended.code, signal: ended.signal },
        how === 'SIGTERM' ? { code: null, signal: 'SIGTERM' } : { code: 0, signal: null },
        ended.err,
      )
      assert.match(ended.home, /tovanel-e2e-home-/, ended.err)
      assert.doesNotMatch(ended.err, /warning|ENOTEMPTY/)
      assert.deepEqual(ended.left, [], 'nothing the file started still runs')
      assert.equal(existsSync(ended.home), false, 'the home is gone')
    })
  }
})
