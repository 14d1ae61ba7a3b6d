// The virtual X displays of the end-to-end files (and the benchmarks that drive
// the program as they do), and the ports that go with each. Display numbers
// come from a range of the tests' own, TOVANEL_TEST_DISPLAYS ("first-last",
// 200-999 unless set), well above the displays desktops and developers use:
// Xvfb left to pick a number itself (-displayfd alone) starts at :0, on
// someone else's. A number that is taken is skipped.
import { spawn } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'

export function displayRange() {
  const text = process.env.TOVANEL_TEST_DISPLAYS || '200-999'
  const match = /^(\d+)-(\d+)$/.exec(text)
  if (!match || Number(match[1]) > Number(match[2])) {
    throw new Error(`TOVANEL_TEST_DISPLAYS is "${text}", not a range of display numbers such as 200-999`)
  }
  return { first: Number(match[1]), last: Number(match[2]) }
}

// Taken: its lock file names a running process, or a server listens on its
// socket (a path or an abstract one in /proc/net/unix). What a killed server
// left behind does not count: Xvfb replaces it.
export function displayTaken(number) {
  const lock = `/tmp/.X${number}-lock`
  if (existsSync(lock)) {
    const pid = readFileSync(lock, 'utf8').trim()
    if (!/^\d+$/.test(pid) || existsSync(`/proc/${pid}`)) return true
  }
  const socket = `/tmp/.X11-unix/X${number}`
  return readFileSync('/proc/net/unix', 'utf8')
    .split('\n')
    .some((line) => {
      const name = line.slice(line.lastIndexOf(' ') + 1)
      return name === socket || name === `@${socket}`
    })
}

// Each display number owns PORTS_PER_DISPLAY ports from TOVANEL_TEST_PORT_BASE
// (20000 unless set, below the kernel's ephemeral ports): whoever holds the
// display holds its ports, so programs that must be handed a port to listen
// on (WebKitWebDriver) never meet another file's or another run's.
const PORTS_PER_DISPLAY = 8

export function portsOf(number) {
  const base = Number(process.env.TOVANEL_TEST_PORT_BASE || 20000)
  const first = base + PORTS_PER_DISPLAY * (number - displayRange().first)
  if (!Number.isInteger(base) || first < 1024 || first + PORTS_PER_DISPLAY > 65536) {
    throw new Error(`display :${number} has no ports from TOVANEL_TEST_PORT_BASE=${base}`)
  }
  return Array.from({ length: PORTS_PER_DISPLAY }, (_, i) => first + i)
}

// Starts Xvfb on one number: its server once it listens, null when it ended at
// start (the number was taken meanwhile).
function startOn(number, size) {
  // It ends with this process however that ends (setpriv asks the kernel),
  // on TERM, which lets it remove its socket. Without -noreset it resets
  // whenever its last client leaves, monitors included, and drops a program
  // connecting meanwhile.
  const server = spawn(
    'setpriv',
    ['--pdeathsig', 'TERM', '--', 'Xvfb', `:${number}`, '-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] },
  )
  return new Promise((resolve, reject) => {
    let said = ''
    const limit = setTimeout(() => {
      server.kill('SIGKILL')
      reject(new Error(`Xvfb on :${number} did not listen within a minute`))
    }, 60000)
    server.stdio[3].on('data', (chunk) => {
      said += chunk
      if (!said.includes('\n')) return
      clearTimeout(limit)
      server.stdio[3].destroy()
      resolve(said.trim() === String(number) ? server : null)
    })
    server.once('error', (error) => {
      clearTimeout(limit)
      reject(error)
    })
    server.once('exit', () => {
      clearTimeout(limit)
      resolve(null)
    })
  })
}

// Xvfb on the first free number of the range: { server, number, name }.
export async function startXvfb(size = '1920x1080x24') {
  const { first, last } = displayRange()
  for (let number = first; number <= last; number += 1) {
    if (displayTaken(number)) continue
    const server = await startOn(number, size)
    if (server) {
      // The display is not what keeps the event loop alive.
      server.unref()
      return { server, number, name: `:${number}` }
    }
  }
  throw new Error(`no free X display number in ${first}-${last} (TOVANEL_TEST_DISPLAYS)`)
}
