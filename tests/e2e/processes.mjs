// Ending what a test file started, and waiting until it has ended, before the
// folders it wrote to go. A process that is merely signalled can still be
// writing: xfconfd saves its channels into the home as its bus goes away, a
// program flushes its database as it quits. Removing a folder meanwhile fails
// (ENOTEMPTY) or leaves it behind half removed.
//
// Not everything a file started stays below it: a session bus's services are
// started by the bus and left to init as the bus's helper ends. Every process
// the file starts inherits its mark in the environment, though, and keeps it
// whoever becomes its parent: the mark finds them all, on a machine where
// other runs' processes are of no concern to this one.
import { randomUUID } from 'node:crypto'
import { readdirSync, readFileSync, rmSync } from 'node:fs'

const MARK_NAME = 'TOVANEL_E2E_FILE'
const mark = `${process.pid}-${randomUUID()}`
process.env[MARK_NAME] = mark
const markEntry = `${MARK_NAME}=${mark}`

// How long a signalled process may take to end before it is killed, and how
// long a killed one may take to go: safety nets for a loaded machine.
const GRACE_MS = 10000
const KILL_LIMIT_MS = 60000

// { state, ppid, pgrp, start } of a process, null when it is gone. `start`
// tells a process from a later one that was given its pid.
function stat(pid) {
  let text
  try {
    text = readFileSync(`/proc/${pid}/stat`, 'utf8')
  } catch {
    return null
  }
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ')
  return { state: fields[0], ppid: Number(fields[1]), pgrp: Number(fields[2]), start: fields[19] }
}

// A process that has ended but was not reaped yet (a zombie; init here does
// not always reap the ones left to it) no longer runs.
const runs = (info) => info !== null && info.state !== 'Z' && info.state !== 'X'

// A running process, remembered as its pid and start.
function processOf(pid) {
  const info = stat(pid)
  return runs(info) ? { pid, start: info.start } : null
}

export const stillRuns = (one) => {
  const info = stat(one.pid)
  return runs(info) && info.start === one.start
}

function allPids() {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
}

// The pids below `pid`, read from /proc.
export function childrenOf(pid) {
  const found = []
  let tasks = []
  try {
    tasks = readdirSync(`/proc/${pid}/task`)
  } catch {
    return found
  }
  for (const task of tasks) {
    try {
      found.push(...readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).map(Number))
    } catch {
      // gone meanwhile
    }
  }
  return found
}

// The pids below `pid`, each with its name ("<pid> <comm>"): the program
// WebKitWebDriver started and WebKit's processes below it.
export function descendants(pid) {
  const found = []
  const walk = (parent) => {
    for (const child of childrenOf(parent)) {
      let name = '?'
      try {
        name = readFileSync(`/proc/${child}/comm`, 'utf8').trim()
      } catch {
        // gone meanwhile
      }
      found.push(`${child} ${name}`)
      walk(child)
    }
  }
  walk(pid)
  return found
}

// The running processes of process group `group`.
export function groupMembers(group) {
  return allPids().filter((pid) => {
    const info = stat(pid)
    return runs(info) && info.pgrp === group
  })
}

// The running processes that this file started, however far from it, each
// with its environment (NUL-separated, as /proc has it).
function marked() {
  const found = []
  for (const pid of allPids()) {
    if (pid === process.pid) continue
    let environ
    try {
      environ = readFileSync(`/proc/${pid}/environ`, 'latin1')
    } catch {
      continue
    }
    if (!`\0${environ}\0`.includes(`\0${markEntry}\0`)) continue
    const one = processOf(pid)
    if (one) found.push({ ...one, environ })
  }
  return found
}

// Every running process of this file, but those of `spared` (pids) and what
// runs in their process groups.
function markedBut(spared) {
  const groups = new Set(spared)
  return marked().filter((one) => !groups.has(one.pid) && !groups.has(stat(one.pid)?.pgrp))
}

// The running processes this file started whose environment or command line
// names `folder` or a path inside it (their home, data or runtime folder, the
// files they are given), but its session buses and X displays, which end after
// them.
export function markedUsing(folder) {
  const inside = (value) => value === folder || value.startsWith(`${folder}/`)
  const commandLine = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')
    } catch {
      return []
    }
  }
  return markedBut([...busLeaders, ...displays]).filter(
    (one) =>
      one.environ.split('\0').some((entry) => inside(entry.slice(entry.indexOf('=') + 1))) ||
      commandLine(one.pid).some(inside),
  )
}

function signal(pid, name) {
  try {
    process.kill(pid, name)
  } catch {
    // ended meanwhile
  }
}

const nap = new Int32Array(new SharedArrayBuffer(4))
const sleepSync = (ms) => Atomics.wait(nap, 0, 0, ms)
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// What `collect` finds (processes, as processOf gives them) is told to end
// with `first` (null: killed at once), killed after `grace` ms if it still
// runs, and waited for: processes `collect` finds meanwhile (a bus's service
// started late, a child reparented) are ended with it. Whatever still runs a
// minute after the kill is returned, and reported.
function* ending(collect, first, grace) {
  const seen = new Map()
  const gather = () => {
    for (const one of collect()) {
      const key = `${one.pid}:${one.start}`
      if (!seen.has(key)) {
        seen.set(key, one)
        if (first === null) signal(one.pid, 'SIGKILL')
        else {
          signal(one.pid, first)
          // A stopped process acts on the signal once continued.
          signal(one.pid, 'SIGCONT')
        }
      }
    }
    return [...seen.values()].filter(stillRuns)
  }
  let left = gather()
  for (let waited = 0; left.length > 0 && waited < grace; waited += 50) {
    yield 50
    left = gather()
  }
  first = null
  for (const one of left) signal(one.pid, 'SIGKILL')
  for (let waited = 0; left.length > 0 && waited < KILL_LIMIT_MS; waited += 50) {
    yield 50
    left = gather()
  }
  for (const one of left) console.warn(`warning: process ${one.pid} did not end within a minute of SIGKILL`)
  return left
}

// Ends and waits, blocking: for clean-ups that cannot wait on the event loop
// (process exit) or are called without await.
export function endSync(collect, { first = 'SIGTERM', grace = GRACE_MS } = {}) {
  const steps = ending(collect, first, grace)
  for (let step = steps.next(); !step.done; step = steps.next()) sleepSync(step.value)
}

// Ends and waits, on the event loop.
export async function end(collect, { first = 'SIGTERM', grace = GRACE_MS } = {}) {
  const steps = ending(collect, first, grace)
  for (let step = steps.next(); !step.done; step = steps.next()) await sleep(step.value)
}

// A child process and everything below it, for end and endSync: the ones below
// are found anew each time, so that what it starts while ending goes too.
export function treeOf(child) {
  // One that was reaped no longer holds its pid, which may be another's now.
  const reaped = !child?.pid || child.exitCode !== null || child.signalCode !== null
  const root = reaped ? null : processOf(child.pid)
  return () => {
    if (!root || !stillRuns(root)) return []
    const below = []
    const walk = (pid) => {
      for (const pid2 of childrenOf(pid)) {
        const one = processOf(pid2)
        if (one) below.push(one)
        walk(pid2)
      }
    }
    walk(root.pid)
    return [root, ...below]
  }
}

// A process group (its leader's pid): its leader and whatever runs in it.
export function groupOf(leader) {
  return () => groupMembers(leader).map(processOf).filter(Boolean)
}

// Ends `child` (a ChildProcess) with `signal`, and what it started, and waits
// until they have ended: the file's own window managers, trays and helpers.
export function endProcess(child, signalName = 'SIGTERM') {
  return end(treeOf(child), { first: signalName })
}

// Removes `folder`; one that cannot be removed is reported, as a warning: a
// test's clean-up never fails the test.
export function removeFolder(folder) {
  try {
    rmSync(folder, { recursive: true, force: true, maxRetries: 5 })
  } catch (error) {
    console.warn(`warning: could not remove ${folder}: ${error.message}`)
  }
}

// The file's clean-up at its end, however it ends, in the order of `STAGES`:
// its programs, then its session buses (whose services save into the folders
// as the bus goes), then its X display, then its folders. Each stage's steps
// end what they end and wait for it before the next stage starts.
const STAGES = ['programs', 'buses', 'display', 'folders']
const steps = new Map(STAGES.map((stage) => [stage, []]))
const busLeaders = new Set()
const displays = new Set()

export function atEnd(stage, step) {
  steps.get(stage).push(step)
}

// A session bus that leads its own process group, with its services: ended in
// the buses' stage, after the programs that use it.
export const spareBus = (leader) => busLeaders.add(leader)
// An X server: ended in the display's stage, after everything that draws on it.
export const spareDisplay = (pid) => displays.add(pid)

// After a stage's own steps, whatever of the file still runs but what a later
// stage ends: what a test started and left, and what that started.
const leftBy = {
  programs: () => markedBut([...busLeaders, ...displays]),
  buses: () => markedBut([...displays]),
}

let ended = false
function endEverything() {
  if (ended) return
  ended = true
  for (const stage of STAGES) {
    const left = leftBy[stage]
    for (const step of [...steps.get(stage), ...(left ? [() => endSync(left)] : [])]) {
      try {
        step()
      } catch (error) {
        console.warn(`warning: the clean-up's ${stage} step failed: ${error.stack ?? error}`)
      }
    }
  }
}
process.on('exit', endEverything)
// The runner ends a file that overran its time with SIGTERM: the clean-up
// runs, then the signal ends the file as it would have. The handler stays
// while it runs: the same signal again (a terminal's Ctrl+C goes to the
// whole group, the runner may send its own) would end the file midway.
const onSignal = (name) => {
  const handler = () => {
    if (ended) return
    endEverything()
    for (const other of ['SIGTERM', 'SIGINT']) process.removeAllListeners(other)
    process.kill(process.pid, name)
  }
  process.on(name, handler)
}
for (const name of ['SIGTERM', 'SIGINT']) onSignal(name)
