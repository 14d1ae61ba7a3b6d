// Starts WebKit's WebDriver and a session that drives the real program, with
// a data folder of the test's own.
import { spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import net from 'node:net'
import { tmpdir } from 'node:os'
import path from 'node:path'
import webdriver from 'selenium-webdriver'
import http from 'selenium-webdriver/http/index.js'

export const binary = process.env.TOVANEL_BINARY
if (!binary) throw new Error('TOVANEL_BINARY names the program under test')

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

async function waitForDriver(url, driverProcess) {
  for (let attempt = 0; attempt < 200; attempt += 1) {
    if (driverProcess.exitCode !== null) throw new Error('WebKitWebDriver ended early')
    try {
      const response = await fetch(`${url}/status`)
      if (response.ok) return
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
  throw new Error('WebKitWebDriver did not start')
}

export function makeDataFolder() {
  return mkdtempSync(path.join(tmpdir(), 'tovanel-e2e-'))
}

export function removeDataFolder(folder) {
  rmSync(folder, { recursive: true, force: true })
}

// The environment of a program started on its own, without WebDriver, with a
// data folder, a login-entry folder and an instance endpoint of its own.
export function ownEnv(appData, extra = {}) {
  return {
    ...process.env,
    APPDATA: appData,
    XDG_CONFIG_HOME: path.join(appData, 'config'),
    XDG_RUNTIME_DIR: appData,
    TOVANEL_CREDENTIAL_STORE: 'file',
    ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1',
    ...extra,
  }
}

// One running program under WebDriver. `appData` is its APPDATA folder;
// `args` follow the automation switch on its command line. `options.binary`
// starts another copy of the program, `options.env` adds to its environment.
export async function startProgram(appData, args = [], options = {}) {
  const port = await freePort()
  const trace = path.join(appData, 'commands.trace')
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      APPDATA: appData,
      // The autostart entry the set-up step writes stays in the test's folder.
      XDG_CONFIG_HOME: path.join(appData, 'config'),
      // No keyring runs on a test display; secrets go to the opt-in file store.
      TOVANEL_CREDENTIAL_STORE: 'file',
      TOVANEL_COMMAND_TRACE: trace,
      ASAN_OPTIONS: 'detect_leaks=0:abort_on_error=1',
      ...options.env,
    },
    stdio: ['ignore', 'inherit', 'inherit'],
  })
  const url = `http://127.0.0.1:${port}`
  try {
    await waitForDriver(url, driverProcess)
    const capabilities = new webdriver.Capabilities({
      'webkitgtk:browserOptions': { binary: options.binary ?? binary, args: ['--automation', ...args] },
    })
    const driver = await webdriver.WebDriver.createSession(
      new http.Executor(new http.HttpClient(url)),
      capabilities,
    )
    await driver.wait(
      async () => (await driver.executeScript('return document.readyState')) === 'complete',
      20000,
    )
    return {
      driver,
      commands() {
        try {
          return readFileSync(trace, 'utf8').split('\n').filter(Boolean)
        } catch {
          return []
        }
      },
      async stop() {
        try {
          await driver.quit()
        } catch (error) {
          // Closing the last window ends the program before the driver answers.
          if (error.name !== 'NoSuchWindowError') throw error
        } finally {
          driverProcess.kill()
        }
      },
    }
  } catch (error) {
    driverProcess.kill()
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
