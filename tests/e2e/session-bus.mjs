// A session bus for the programs the tests start, as a desktop session has
// one: without it every settings write (dconf) is lost, and so is whatever
// else the program asks of the bus. Each bus runs with the folders of the
// programs it serves, since the services it starts (dconf's writer) keep
// their files there, where the program reads them back: programs with the
// same home, configuration and runtime folders share one bus, as programs
// of one desktop session do.
import { execFileSync, spawn } from 'node:child_process'
import {
  closeSync,
  constants,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { atEnd, endSync, groupOf, removeFolder, spareBus } from './processes.mjs'

const buses = new Map()
const folderKeys = ['HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_RUNTIME_DIR']

// The buses start only the settings services (dconf's writer, and xfconfd for
// the XFCE tests). A desktop's bus offers more, which the program does not
// ask for, but WebKit and GTK would start the accessibility bus and its
// registry, and GIO the GVfs daemons, for every program: processes that cost
// a loaded machine dearly and that no test is about.
const SERVICES = ['ca.desrt.dconf.service', 'org.xfce.Xfconf.service']
const configFolder = mkdtempSync(path.join(tmpdir(), 'tovanel-bus-config-'))
mkdirSync(path.join(configFolder, 'services'))
for (const service of SERVICES) {
  const file = path.join('/usr/share/dbus-1/services', service)
  if (existsSync(file)) symlinkSync(file, path.join(configFolder, 'services', service))
}
const busConfig = path.join(configFolder, 'session.conf')
writeFileSync(
  busConfig,
  `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>${path.join(configFolder, 'services')}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
)

// Waits for the bus's address on `reader`, the read end of a FIFO, so that the
// bus can be had without an await: a program's environment is made in one call.
function readAddress(reader, daemon) {
  const nap = new Int32Array(new SharedArrayBuffer(4))
  let said = ''
  // A generous limit: a bus that has not answered in a minute is broken.
  for (let waited = 0; waited < 60000; waited += 5) {
    const chunk = Buffer.alloc(512)
    let count = 0
    try {
      count = readSync(reader, chunk)
    } catch (error) {
      if (error.code !== 'EAGAIN') throw error
      Atomics.wait(nap, 0, 0, 5)
      continue
    }
    if (count === 0) throw new Error(`dbus-daemon ended at start (${daemon.exitCode ?? daemon.signalCode})`)
    said += chunk.toString('utf8', 0, count)
    if (said.includes('\n')) return said.trim()
  }
  daemon.kill('SIGKILL')
  throw new Error('dbus-daemon did not give its address within a minute')
}

function start(env) {
  const folder = mkdtempSync(path.join(tmpdir(), 'tovanel-bus-'))
  const fifo = path.join(folder, 'address')
  let reader = null
  try {
    execFileSync('mkfifo', [fifo])
    // The reader first: a FIFO that no one holds open drops what was written.
    reader = openSync(fifo, constants.O_RDONLY | constants.O_NONBLOCK)
    const writer = openSync(fifo, constants.O_WRONLY)
    let daemon
    try {
      // It ends with this process however that ends (setpriv asks the kernel).
      // It leads a process group of its own, which the services it starts
      // join: they are left to init once started, and end with the group.
      daemon = spawn('setpriv', ['--pdeathsig', 'TERM', '--', 'dbus-daemon', `--config-file=${busConfig}`, '--nofork', '--print-address=3'], {
        env,
        detached: true,
        // What it says goes unread: a failed activation shows in the asking
        // program's own output (dconf's warnings), and as root it says it
        // cannot raise its descriptor limit, each time.
        stdio: ['ignore', 'ignore', 'ignore', writer],
      })
    } finally {
      // The bus holds the one writer now: its end is the reader's end of file.
      closeSync(writer)
    }
    daemon.unref()
    spareBus(daemon.pid)
    return { daemon, address: readAddress(reader, daemon) }
  } finally {
    if (reader !== null) closeSync(reader)
    rmSync(folder, { recursive: true, force: true })
  }
}

// The address of the bus for the programs of `env` (started when there is
// none yet), to put into their DBUS_SESSION_BUS_ADDRESS.
export function sessionBusFor(env) {
  const key = JSON.stringify(folderKeys.map((name) => env[name]))
  let bus = buses.get(key)
  if (!bus || bus.daemon.exitCode !== null || bus.daemon.signalCode !== null) {
    const own = { ...env }
    delete own.DBUS_SESSION_BUS_ADDRESS
    bus = { ...start(own), folders: folderKeys.map((name) => env[name]).filter(Boolean) }
    buses.set(key, bus)
  }
  return bus.address
}

// Ends a bus and the services it started, and waits until they have: they
// save what they keep (xfconfd its channels) as they go.
const endBus = (bus) => endSync(groupOf(bus.daemon.pid))

// Ends the buses whose programs keep their files in `folder`, before it goes.
export function endSessionBusesIn(folder) {
  const inside = (name) => name === folder || name.startsWith(`${folder}${path.sep}`)
  for (const [key, bus] of buses) {
    if (bus.folders.some(inside)) {
      endBus(bus)
      buses.delete(key)
    }
  }
}

atEnd('buses', () => {
  for (const bus of buses.values()) endBus(bus)
  buses.clear()
})
atEnd('folders', () => removeFolder(configFolder))
