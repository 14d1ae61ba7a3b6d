// A private cupsd for the page tests: everything it keeps inside a folder of
// its own, one queue "PDF" (cups-pdf's description, its PDF written to a
// file) as the default. The program finds it through CUPS_SERVER.
import { execFileSync, spawn } from 'node:child_process'
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { pause } from './screens.mjs'

export async function startPrivateCups() {
  // Outside the program's data folder: filters run as an unprivileged user
  // when the test is root, and must reach the spool through every parent.
  const folder = mkdtempSync(path.join(tmpdir(), 'tovanel-cups-'))
  chmodSync(folder, 0o755)
  const at = (sub) => path.join(folder, sub)
  for (const sub of ['root', 'spool', 'tmp', 'cache', 'state', 'log', 'out']) {
    mkdirSync(at(sub))
    chmodSync(at(sub), 0o777)
  }
  const socket = at('cups.sock')
  writeFileSync(
    at('cupsd.conf'),
    `Listen ${socket}\nWebInterface No\nBrowsing No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n`,
  )
  writeFileSync(
    at('cups-files.conf'),
    `ServerRoot ${at('root')}\nRequestRoot ${at('spool')}\nTempDir ${at('tmp')}\nCacheDir ${at('cache')}\n` +
      `StateDir ${at('state')}\nErrorLog ${at('log/error_log')}\nAccessLog ${at('log/access_log')}\n` +
      `PageLog ${at('log/page_log')}\nFileDevice Yes\n`,
  )
  const daemon = spawn('/usr/sbin/cupsd', ['-f', '-c', at('cupsd.conf'), '-s', at('cups-files.conf')], {
    stdio: 'ignore',
  })
  const exited = new Promise((resolve) => daemon.once('exit', resolve))
  // cupsd writes its logs until it has exited, so the folder goes only then.
  const stop = async () => {
    if (daemon.exitCode === null && daemon.signalCode === null) {
      daemon.kill()
      const timer = setTimeout(() => daemon.kill('SIGKILL'), 10000)
      await exited
      clearTimeout(timer)
    }
    rmSync(folder, { recursive: true, force: true, maxRetries: 5 })
  }
  // A minute, a safety net for a loaded machine: a daemon that listens ends the wait.
  for (let attempt = 0; attempt < 1200 && !existsSync(socket); attempt += 1) await pause(50)
  if (!existsSync(socket)) {
    await stop()
    throw new Error('cupsd did not start')
  }
  const env = { ...process.env, CUPS_SERVER: socket }
  // The PDF delivered after CUPS's page set-up, not handed on as PostScript.
  let ppd = readFileSync('/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd', 'utf8')
  const split = ppd.indexOf('*LanguageLevel')
  ppd = `${ppd.slice(0, split)}*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"\n${ppd.slice(split)}`
  writeFileSync(at('queue.ppd'), ppd)
  const output = at('out/job.pdf')
  execFileSync('lpadmin', ['-p', 'PDF', '-v', `file:${output}`, '-E', '-P', at('queue.ppd')], { env })
  execFileSync('lpadmin', ['-d', 'PDF'], { env })
  return {
    server: socket,
    output,
    // True once no job is left pending or printing.
    idle: () => execFileSync('lpstat', ['-o'], { env, encoding: 'utf8' }).trim() === '',
    errorLog: () => (existsSync(at('log/error_log')) ? readFileSync(at('log/error_log'), 'utf8') : ''),
    stop,
  }
}
