// A test file, as far as its clean-up goes: it starts what its arguments name
// and ends with them still running, by exiting or by SIGTERM as the runner
// ends a file that overran ("exit" or "SIGTERM" first). It prints its home.
//   writer: a program that writes into the home as it is told to end
//   bus:    a session bus whose settings service (xfconfd) keeps a channel there
//   stopped: a program stopped by SIGSTOP, as a test that freezes one leaves it
import { execFileSync, spawn } from 'node:child_process'
import './display.mjs'
import { sessionBusFor } from './session-bus.mjs'

const [how, ...what] = process.argv.slice(2)
if (what.includes('writer')) {
  const writer = spawn(
    'sh',
    ['-c', 'trap \'i=0; while [ $i -lt 300 ]; do echo $i > "$HOME/late-$i"; i=$((i+1)); done; exit 0\' TERM; : > "$HOME/started"; while :; do sleep 0.05; done'],
    { stdio: 'ignore' },
  )
  writer.unref()
}
if (what.includes('stopped')) {
  const stopped = spawn('sleep', ['1000'], { stdio: 'ignore' })
  stopped.unref()
  stopped.kill('SIGSTOP')
}
if (what.includes('bus')) {
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: sessionBusFor(process.env) }
  execFileSync('xfconf-query', ['-c', 'leaves-running', '-p', '/written', '-n', '-t', 'string', '-s', 'yes'], { env })
}
process.stdout.write(`${process.env.HOME}\n`)
if (how === 'SIGTERM') {
  process.kill(process.pid, 'SIGTERM')
  setInterval(() => {}, 1000)
} else {
  process.exit(0)
}
