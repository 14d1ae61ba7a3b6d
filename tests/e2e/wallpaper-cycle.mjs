// A timed wallpaper cycle that fails, seen on the page. On XFCE's and MATE's
// own desktops (xfdesktop and caja under xfwm4, on the file's display) a
// guest changes the wallpaper; then the desktop's settings service goes
// (xfconfd, dconf's service) and cannot come back. The next cycle of the
// rotation (one minute) fails, and the dashboard says so where it shows the
// wallpaper status, in the words a failed "Change wallpaper now" uses, until a
// cycle works again once the service can start.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { chmodSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { createInterface } from 'node:readline'
import { after, before, describe, it } from 'node:test'
import { By, until } from 'selenium-webdriver'
import { MESSAGES } from '../../ui/src/i18n/messages/index.js'
import { inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { enterAsGuest, pageLanguage, seedPhotos, solidPng, waitFor, xdotool } from './screens.mjs'
import { colours, wallpaperLog } from './wallpaper-run.mjs'

// Three minutes of 50 ms looks: a cycle comes a minute after the rotation's
// last start, on a loaded machine later.
const CYCLE_LOOKS = 3600

// The desktops it runs on: each in a test file of its own, so that the two
// files' minutes of waiting for cycles pass side by side.
export const desktops = {
  xfce: {
    name: 'XFCE',
    service: 'org.xfce.Xfconf',
    program: ['xfdesktop'],
    windowClass: 'xfdesktop',
  },
  mate: {
    name: 'MATE',
    service: 'ca.desrt.dconf',
    program: ['caja', '--no-default-window', '--force-desktop'],
    windowClass: 'caja',
  },
}

// A session bus whose `service` starts from a script of the test's own, which
// refuses to start while the file `gone` exists. Its services keep their
// settings in `configHome`, where the program reads dconf's back.
async function sessionBus(home, configHome, service) {
  const services = path.join(home, 'services')
  mkdirSync(services, { recursive: true })
  mkdirSync(configHome, { recursive: true })
  const installed = readFileSync(`/usr/share/dbus-1/services/${service}.service`, 'utf8')
  const exec = /^Exec=(.+)$/m.exec(installed)[1]
  const gone = path.join(home, 'service-gone')
  const script = path.join(home, `${service}.sh`)
  writeFileSync(script, `#!/bin/sh\n[ -e '${gone}' ] && exit 1\nexec ${exec}\n`)
  chmodSync(script, 0o755)
  writeFileSync(path.join(services, `${service}.service`), `[D-BUS Service]\nName=${service}\nExec=${script}\n`)
  const config = path.join(home, 'bus.conf')
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>${services}</servicedir>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  )
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: configHome }
  const daemon = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address'], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  const address = await new Promise((resolve, reject) => {
    createInterface({ input: daemon.stdout }).once('line', resolve)
    daemon.once('exit', () => reject(new Error('dbus-daemon ended early')))
  })
  const busEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: address }
  const call = (method, ...args) =>
    execFileSync(
      'gdbus',
      ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', `org.freedesktop.DBus.${method}`, ...args],
      { env: busEnv, encoding: 'utf8' },
    ).trim()
  return {
    daemon,
    address,
    env: busEnv,
    // The service ended, and kept from starting again.
    takeAway() {
      writeFileSync(gone, '')
      if (call('NameHasOwner', service) !== '(true,)') return
      const pid = Number(/\(uint32 (\d+),\)/.exec(call('GetConnectionUnixProcessID', service))[1])
      process.kill(pid)
      return waitFor(() => call('NameHasOwner', service) === '(false,)', `${service} gone`)
    },
    giveBack() {
      rmSync(gone, { force: true })
    },
  }
}

export function describeFailedCycle(desktop) {
  describe(`a failed wallpaper cycle on ${desktop.name}`, () => {
    let appData
    let bus
    let programs = []
    let program
    let driver
    let t
    const find = (css, wait = 60000) => driver.wait(until.elementLocated(By.css(css)), wait, css)
    const heroFailure = () =>
      driver.executeScript(`return document.querySelector('.hero .wallpaper-error')?.textContent ?? null`)
    // "Change wallpaper now", confirmed; the dialog it ends in, closed: its
    // title and message.
    const changeNow = async () => {
      await (await find('.topbar-actions .btn.coral')).click()
      await (await find('.msg-dialog--confirm .msg-dialog-confirm')).click()
      const outcome = await find('[role="alertdialog"]:not(.msg-dialog--confirm)', 300000)
      const title = await outcome.findElement(By.css('.msg-dialog-title')).getAttribute('textContent')
      const messages = await outcome.findElements(By.css('.msg-dialog-message'))
      const message = messages.length > 0 ? await messages[0].getAttribute('textContent') : ''
      await (await outcome.findElement(By.css('.msg-dialog-close'))).click()
      await waitFor(async () => (await driver.findElements(By.css('[role="alertdialog"]'))).length === 0, 'the dialog closed')
      return { title, message }
    }

    before(async () => {
      appData = makeDataFolder()
      const session = path.join(appData, 'session')
      // The program's own, as startProgram sets it.
      bus = await sessionBus(session, path.join(appData, 'config'), desktop.service)
      const env = { ...bus.env, XDG_CURRENT_DESKTOP: desktop.name }
      programs.push(spawn('xfwm4', ['--compositor=off'], { env, stdio: 'ignore' }))
      await waitFor(() => {
        try {
          return /window id #/.test(execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' }))
        } catch {
          return false
        }
      }, 'the window manager')
      programs.push(spawn(desktop.program[0], desktop.program.slice(1), { env, stdio: 'ignore' }))
      await waitFor(() => xdotool('search', '--classname', desktop.windowClass), `${desktop.windowClass}'s window`)
      const pictures = path.join(appData, 'pictures')
      mkdirSync(pictures)
      const photos = {}
      for (const [name, colour] of Object.entries(colours)) {
        photos[name] = path.join(pictures, `${name}.png`)
        writeFileSync(photos[name], solidPng(90, 100, colour))
      }
      seedPhotos(appData, 'guest-local', 'seeded', photos)
      program = await startProgram(appData, [], {
        env: { XDG_CURRENT_DESKTOP: desktop.name, DBUS_SESSION_BUS_ADDRESS: bus.address },
      })
      driver = program.driver
      const language = await pageLanguage(driver)
      t = (key) => MESSAGES[language][key]
    })
    after(async () => {
      await program?.stop()
      for (const child of programs.reverse()) child.kill()
      bus?.daemon.kill()
      removeDataFolder(appData)
    })

    it('changes the wallpaper while the settings service runs', async () => {
      await enterAsGuest(driver)
      const saved = await inPage(
        driver,
        `return window.__TOVANEL_INTERNALS__.invoke('save_group_selected_photos', {
           groupId: 'seeded', photoIdsInOrder: ['red', 'green', 'blue'] })`,
      )
      assert.ok(saved.ok, saved.error)
      const { title, message } = await changeNow()
      assert.equal(title, t('app.wallpaperChanged'), `${message}\n${wallpaperLog(appData)}`)
      assert.equal(await heroFailure(), null)
    })

    it('shows the failed cycle where the wallpaper status is, as "Change wallpaper now" says it', async () => {
      await bus.takeAway()
      const shown = await waitFor(heroFailure, 'the failed cycle on the page', CYCLE_LOOKS)
      assert.match(wallpaperLog(appData), /\] auto_wallpaper_cycle_failed code=\S+ cause=/)
      const failed = await changeNow()
      assert.equal(failed.title, t('app.wallpaperFailedTitle'))
      assert.equal(shown, `${failed.title} ${failed.message}`)
      // Still there after the page's own failed change.
      assert.equal(await heroFailure(), shown)
    })

    it('clears it once a cycle works again', async () => {
      bus.giveBack()
      await waitFor(async () => (await heroFailure()) === null, 'the failure cleared by a working cycle', CYCLE_LOOKS)
      assert.match(wallpaperLog(appData), /\] auto_wallpaper_cycle=completed\n/)
    })
  })
}
