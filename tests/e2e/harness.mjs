// Starts WebKit's WebDriver and a session that drives the real program, with
// a data folder of the test's own.
import { displayNumber } from './display.mjs'
import { execFileSync, spawn } from 'node:child_process'
import { mkdtempSync, readFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import webdriver from 'selenium-webdriver'
import http from 'selenium-webdriver/http/index.js'
import { atEnd, descendants, end, endSync, markedUsing, removeFolder, stillRuns, treeOf } from './processes.mjs'
import { endSessionBusesIn, sessionBusFor } from './session-bus.mjs'
import { portsOf } from './xvfb.mjs'

export const binary = process.env.TOVANEL_BINARY
if (!binary) throw new Error('TOVANEL_BINARY names the program under test')

// The ports of this file's display, taken in turn: a driver still running
// holds the one before.
const driverPorts = portsOf(displayNumber)
let nextPort = 0
const takePort = () => driverPorts[nextPort++ % driverPorts.length]

// Until the driver answers: false when it ended first (its port was taken).
// A minute without either is a driver that hangs.
async function waitForDriver(url, driverProcess) {
  const limit = Date.now() + 60000
  while (Date.now() < limit) {
    if (driverProcess.exitCode !== null || driverProcess.signalCode !== null) return false
    try {
      const response = await fetch(`${url}/status`)
      if (response.ok) return true
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
  throw new Error(`WebKitWebDriver did not answer at ${url} within a minute`)
}

export function makeDataFolder() {
  return mkdtempSync(path.join(tmpdir(), 'tovanel-e2e-'))
}

// Removes a data folder once nothing writes to it any more: what the file
// started that still keeps its files there is ended and waited for, then the
// session buses of its programs and their services. One that cannot be removed
// is a warning, not a failed test.
export function removeDataFolder(folder) {
  endSync(() => markedUsing(folder))
  endSessionBusesIn(folder)
  removeFolder(folder)
}

// `env` with a session bus for its programs, unless it names one already.
function withSessionBus(env) {
  return env.DBUS_SESSION_BUS_ADDRESS ? env : { ...env, DBUS_SESSION_BUS_ADDRESS: sessionBusFor(env) }
}

// The environment of a program started on its own, without WebDriver, with a
// data folder, a login-entry folder and an instance endpoint of its own.
export function ownEnv(appData, extra = {}) {
  return withSessionBus({
    ...process.env,
    APPDATA: appData,
    XDG_CONFIG_HOME: path.join(appData, 'config'),
    XDG_RUNTIME_DIR: appData,
    TOVANEL_CREDENTIAL_STORE: 'file',
    ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1',
    ...extra,
  })
}

// What a child writes on the streams it was given as pipes, its last `limit`
// characters kept as they come (and passed on to standard error): a lost
// session says what the driver, the program and WebKit's processes said last.
export function keepOutput(child, limit = 64 * 1024) {
  let kept = ''
  const keep = (chunk) => {
    process.stderr.write(chunk)
    kept = (kept + chunk).slice(-limit)
  }
  child.stdout?.on('data', keep)
  child.stderr?.on('data', keep)
  return () => kept
}

// The lines of `text` in which GLib reports a CRITICAL.
export const criticals = (text) => text.split('\n').filter((line) => /-CRITICAL \*\*/.test(line))

// "pid name" of each process below a pid: the program WebKitWebDriver
// started and WebKit's processes below it.
export { descendants }

// A session WebKitWebDriver has lost: the program ended or crashed, or WebKit
// ended a page that stopped answering.
const lostSession = (error) =>
  error?.name === 'NoSuchSessionError' || /page crash or hang|ECONNREFUSED|ECONNRESET/.test(String(error?.message))

// An executor that adds to the error of a lost session what was logged before
// it and which of the program's processes still run.
function explainingExecutor(url, driverProcess, logged) {
  const executor = new http.Executor(new http.HttpClient(url))
  const execute = executor.execute.bind(executor)
  executor.execute = async (command) => {
    try {
      return await execute(command)
    } catch (error) {
      if (lostSession(error) && !error.explained) {
        error.explained = true
        const running = driverProcess.exitCode === null ? descendants(driverProcess.pid) : []
        error.message +=
          `\n--- the session was lost; still running below WebKitWebDriver: ${running.join(', ') || 'nothing'}` +
          `\n--- what WebKitWebDriver, the program and WebKit wrote last:\n${logged().slice(-16 * 1024)}\n---`
      }
      throw error
    }
  }
  return executor
}

// Ends the driver and whatever still runs below it, after `grace` ms for it
// to end by itself, and waits until they have ended. Killing the driver alone
// leaves the program it started running, and that program holds the test
// file's output open: the runner then waits for the file forever.
async function endAll(driverProcess, grace = 0) {
  const tree = treeOf(driverProcess)
  const started = tree()
  const below = started.slice(1)
  for (let waited = 0; waited < grace && below.some(stillRuns); waited += 50) {
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
  await end(() => [...started, ...tree()], { first: 'SIGKILL', grace: 0 })
}

// Every thread's stack of the processes named `name` among `running` ("pid
// name" lines), from gdb: where a program that does not end waits.
function stacksOf(running, name) {
  return running
    .filter((line) => line.endsWith(` ${name}`))
    .map((line) => {
      const pid = line.split(' ')[0]
      try {
        return execFileSync('gdb', ['-p', pid, '-batch', '-nx', '-ex', 'set pagination off', '-ex', 'thread apply all bt 30'], {
          encoding: 'utf8',
          timeout: 120000,
          stdio: ['ignore', 'pipe', 'pipe'],
        })
      } catch (error) {
        return `gdb could not read ${line}: ${error.message}`
      }
    })
    .join('\n')
}

// Drivers still running when the test file ends, however it ends (the runner
// ends a file that overran its time with SIGTERM), go with what they started,
// before the buses and the display they use.
const drivers = new Set()
atEnd('programs', () => {
  for (const driverProcess of drivers) endSync(treeOf(driverProcess), { first: 'SIGKILL', grace: 0 })
})

async function startDriver(env) {
  // A port of the display's can still be held by something else on the
  // machine: then the driver ends early and the next one is tried.
  for (const _ of driverPorts) {
    const port = takePort()
    const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] })
    drivers.add(driverProcess)
    driverProcess.once('exit', () => drivers.delete(driverProcess))
    const logged = keepOutput(driverProcess)
    const url = `http://127.0.0.1:${port}`
    let answered = false
    try {
      answered = await waitForDriver(url, driverProcess)
    } finally {
      if (!answered) await endAll(driverProcess)
    }
    if (answered) return { driverProcess, logged, url }
  }
  throw new Error(`WebKitWebDriver ended at start on each of the ports ${driverPorts.join(', ')}`)
}

// How long a session may take to end before its processes are ended.
const QUIT_LIMIT_MS = 60000

// One running program under WebDriver. `appData` is its APPDATA folder;
// `args` follow the automation switch on its command line. `options.binary`
// starts another copy of the program, `options.env` adds to its environment.
export async function startProgram(appData, args = [], options = {}) {
  const trace = path.join(appData, 'commands.trace')
  const { driverProcess, logged, url } = await startDriver(withSessionBus({
    ...process.env,
    APPDATA: appData,
    // The autostart entry the set-up step writes stays in the test's folder.
    XDG_CONFIG_HOME: path.join(appData, 'config'),
    // No keyring runs on a test display; secrets go to the opt-in file store.
    TOVANEL_CREDENTIAL_STORE: 'file',
    TOVANEL_COMMAND_TRACE: trace,
    ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1',
    ...options.env,
  }))
  try {
    const capabilities = new webdriver.Capabilities({
      'webkitgtk:browserOptions': { binary: options.binary ?? binary, args: ['--automation', ...args] },
    })
    const driver = await webdriver.WebDriver.createSession(
      explainingExecutor(url, driverProcess, logged),
      capabilities,
    )
    // A page call may wait on a dialog the test answers from the keyboard
    // (a save dialog, then its question whether to replace): on a loaded
    // machine that takes longer than WebDriver's 30 s for a script.
    await driver.manage().setTimeouts({ script: 180000 })
    // Generous: a loaded machine loads the sanitised program's first page slowly.
    await driver.wait(
      async () => (await driver.executeScript('return document.readyState')) === 'complete',
      60000,
      'the first page loaded',
    )
    return {
      driver,
      // What the driver, the program and WebKit wrote so far.
      logged,
      // "pid name" of each process below the driver: the program and WebKit's.
      processes: () => descendants(driverProcess.pid),
      commands() {
        try {
          return readFileSync(trace, 'utf8').split('\n').filter(Boolean)
        } catch {
          return []
        }
      },
      async stop() {
        // A session that never ends would hold the file until the runner's
        // limit, and then the runner itself on what the file started: it is
        // given a minute, then ended, and the wait fails with what still ran.
        let timer = null
        const overrun = new Promise((resolve, reject) => {
          timer = setTimeout(() => {
            const running = descendants(driverProcess.pid)
            reject(
              new Error(
                `WebKitWebDriver did not end the session within ${QUIT_LIMIT_MS / 1000} s; still running below it: ` +
                  `${running.join(', ') || 'nothing'}\n--- what it, the program and WebKit wrote last:\n${logged().slice(-16 * 1024)}\n---` +
                  `\n--- where the program waits:\n${stacksOf(running, 'tovanel-desktop')}\n---`,
              ),
            )
          }, QUIT_LIMIT_MS)
        })
        try {
          await Promise.race([driver.quit(), overrun])
        } catch (error) {
          // Closing the last window ends the program before the driver answers.
          if (error.name !== 'NoSuchWindowError') throw error
        } finally {
          clearTimeout(timer)
          await endAll(driverProcess, 10000)
        }
      },
    }
  } catch (error) {
    await endAll(driverProcess)
    throw error
  }
}

// Runs `body` in the page as an async function and returns its result.
export function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     (async (...args) => { ${body} })(...args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error) }));`,
    ...args,
  )
}
