// The main window's page in the real engine: a guest's first start through the
// gates, the dashboard's layout at the configured window sizes, keyboard use,
// accessibility, the settings language, a sign-in against a backend that runs
// as a process of its own, and one against a backend nobody answers for.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdirSync, readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { By, Key, until } from 'selenium-webdriver'
import { MESSAGES } from '../../ui/src/i18n/messages/index.js'
import { inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { pageLanguage, passGalleryAndGuide, xdotool } from './screens.mjs'
import { decodePng, keepScreenshot } from './screenshots.mjs'

const require = createRequire(import.meta.url)
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8')

const SIZES = [
  [920, 680],
  [1120, 760],
  [1600, 950],
]

async function resize(driver, width, height) {
  await driver.manage().window().setRect({ width, height })
  await driver.wait(
    async () => {
      const [w, h] = await driver.executeScript('return [innerWidth, innerHeight]')
      return w === width && h === height
    },
    60000,
    `viewport ${width}×${height}`,
  )
  // One frame for the layout to settle.
  await driver.executeAsyncScript('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))')
}

// What does not fit: elements past the viewport's width, buttons and labels
// whose text is cut, dialogs reaching outside the window.
function layoutProblems(driver) {
  return driver.executeScript(`
    const problems = [];
    const width = innerWidth;
    const height = innerHeight;
    if (document.documentElement.scrollWidth > width) problems.push('page scrolls sideways: ' + document.documentElement.scrollWidth);
    const visible = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden'; };
    const name = (el) => el.tagName.toLowerCase() + '.' + el.className + ' "' + (el.textContent || '').trim().slice(0, 30) + '"';
    for (const el of document.querySelectorAll('button, label, h1, h2, h3, .status-label, .subtitle')) {
      if (!visible(el) || el.closest('.visually-hidden')) continue;
      const r = el.getBoundingClientRect();
      if (r.right > width + 1 || r.left < -1) problems.push('outside: ' + name(el));
      if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible') problems.push('clipped: ' + name(el));
    }
    for (const el of document.querySelectorAll('[role="dialog"], [role="alertdialog"]')) {
      if (!visible(el)) continue;
      const r = el.getBoundingClientRect();
      if (r.left < 0 || r.top < 0 || r.right > width + 1 || r.bottom > height + 1) problems.push('dialog outside: ' + name(el) + ' ' + JSON.stringify(r));
    }
    return problems;`)
}

async function shootAtEverySize(driver, name) {
  for (const [width, height] of SIZES) {
    await resize(driver, width, height)
    assert.deepEqual(await layoutProblems(driver), [], `${name} at ${width}×${height}`)
    await keepScreenshot(driver, `${name}-${width}x${height}`)
  }
}

const find = (driver, css, wait = 60000) => driver.wait(until.elementLocated(By.css(css)), wait, css)

describe('the main page of a guest', () => {
  let appData
  let program
  let driver
  let t
  before(async () => {
    appData = makeDataFolder()
    // The update check goes to a closed port on this machine, never out.
    program = await startProgram(appData, [], {
      env: { TOVANEL_UPDATE_ENDPOINT: 'https://127.0.0.1:9/latest.json' },
    })
    driver = program.driver
    const lang = await pageLanguage(driver)
    t = (key) => MESSAGES[lang][key]
    // Heard from now on: nothing the page does may break its own policy.
    await driver.executeScript(`
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (event) =>
        window.__violations.push(event.violatedDirective + ' ' + (event.blockedURI || 'inline')));`)
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  it('starts on the sign-in screen, which fits every window size', async () => {
    await find(driver, '.login-screen')
    await shootAtEverySize(driver, 'sign-in')
  })

  it('a guest start leads through the terms to the dashboard', async () => {
    await (await find(driver, '.auth-guest')).click()
    await find(driver, '.tos-modal-backdrop')
    await shootAtEverySize(driver, 'terms')
    await (await find(driver, '.tos-modal-agree input')).click()
    await (await find(driver, '.tos-modal-actions .gallery-btn-primary')).click()
    await find(driver, '.app-shell')
    // Messages raised on the way in (none are expected) would hide what follows.
    await driver.sleep(1000)
    const raised = await driver.executeScript(
      `return Array.from(document.querySelectorAll('[role="alertdialog"]')).map((d) => d.textContent)`,
    )
    assert.deepEqual(raised, [])
    // The starter gallery and the guide open when the native side offers them.
    await passGalleryAndGuide(driver)
    const names = program.commands()
    for (const command of ['get_bootstrap', 'enter_guest_mode', 'accept_terms', 'report_install_info']) {
      assert.ok(names.includes(command), `${command} in ${names}`)
    }
  })

  it('lays out the dashboard at every window size', async () => {
    await shootAtEverySize(driver, 'dashboard')
  })

  it('stacks the photo panes at 1080 px and not at 1081 px', async () => {
    const tracks = () =>
      driver.executeScript(
        `return getComputedStyle(document.querySelector('.photo-picker')).gridTemplateColumns.split(' ').length`,
      )
    await resize(driver, 1080, 760)
    assert.equal(await tracks(), 1)
    await resize(driver, 1081, 760)
    assert.equal(await tracks(), 2)
  })

  it('paints the coral button and the dark hero', async () => {
    await resize(driver, 1120, 760)
    const [button, hero] = await driver.executeScript(`
      const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
      return [box(document.querySelector('.topbar-actions .btn.coral')), box(document.querySelector('.hero'))];`)
    const picture = decodePng(await keepScreenshot(driver, 'probe-1120x760'))
    const scale = picture.width / 1120
    const coral = picture.at((button.left + 5) * scale, ((button.top + button.bottom) / 2) * scale)
    assert.deepEqual(coral, [214, 90, 69], `coral button pixel ${coral}`)
    const [r, g, b] = picture.at(((hero.left + hero.right) / 2) * scale, (hero.bottom - 6) * scale)
    assert.ok(r < 150 && g < 110 && b < 130 && r > g && b > g, `hero pixel ${[r, g, b]}`)
  })

  it('asks before changing the wallpaper; Escape cancels, and a confirmed change ends in one message', async () => {
    const change = await find(driver, '.topbar-actions .btn.coral')
    await change.click()
    await find(driver, '.msg-dialog--confirm')
    await shootAtEverySize(driver, 'confirmation')
    await driver.actions().sendKeys(Key.ESCAPE).perform()
    await driver.wait(async () => (await driver.findElements(By.css('.msg-dialog--confirm'))).length === 0, 60000)
    await change.click()
    await (await find(driver, '.msg-dialog--confirm .msg-dialog-confirm')).click()
    const outcome = await find(driver, '[role="alertdialog"]', 60000)
    const title = await outcome.findElement(By.css('.msg-dialog-title')).getAttribute('textContent')
    assert.ok(
      [t('app.wallpaperChanged'), t('app.wallpaperPartialTitle'), t('app.wallpaperFailedTitle')].includes(title),
      title,
    )
    assert.equal((await driver.findElements(By.css('.wallpaper-progress-panel'))).length, 0)
    assert.ok(program.commands().includes('set_wallpaper'))
    await driver.actions().sendKeys(Key.ESCAPE).perform()
  })

  it('a manual update check ends in the update dialog, which fits every window size', async () => {
    const update = await find(driver, '.topbar-actions .btn.ghost:nth-child(3)')
    // Disabled while the page's own silent check runs.
    await driver.wait(until.elementIsEnabled(update), 60000, 'the update button')
    await update.click()
    // With nothing listening the check fails, in the page's language. The
    // silent check coming due meanwhile leaves this dialog in place.
    const error = await find(driver, '.update-dialog .update-dialog-error', 60000)
    // The service's words, not the transport's.
    assert.equal(
      await error.getAttribute('textContent'),
      t('errors.UPDATE_NETWORK_ERROR').replace('{error}', t('errors.SERVICE_UNREACHABLE')),
    )
    assert.deepEqual(await driver.findElements(By.css('.update-dialog-hint')), [])
    await shootAtEverySize(driver, 'update-dialog')
    await (await find(driver, '.update-dialog .update-dialog-close-btn', 60000)).click()
    await driver.wait(async () => (await driver.findElements(By.css('.update-dialog'))).length === 0, 60000)
  })

  it('Tab reaches every top-bar button', async () => {
    await driver.executeScript('document.activeElement?.blur(); window.scrollTo(0, 0)')
    const wanted = await driver.executeScript(
      `return Array.from(document.querySelectorAll('.topbar button')).filter((b) => !b.disabled).length`,
    )
    const reached = new Set()
    for (let press = 0; press < 40 && reached.size < wanted; press += 1) {
      await driver.actions().sendKeys(Key.TAB).perform()
      const index = await driver.executeScript(
        `return Array.from(document.querySelectorAll('.topbar button')).indexOf(document.activeElement)`,
      )
      if (index >= 0) reached.add(index)
    }
    assert.equal(reached.size, wanted)
  })

  it('an idle dashboard schedules nothing, changes nothing and animates nothing', async () => {
    const idle = await inPage(
      driver,
      `const counts = { timers: 0, frames: 0, mutations: 0 };
       const own = { setTimeout: window.setTimeout, setInterval: window.setInterval, requestAnimationFrame: window.requestAnimationFrame };
       window.setTimeout = function (...rest) { counts.timers += 1; return own.setTimeout.apply(this, rest); };
       window.setInterval = function (...rest) { counts.timers += 1; return own.setInterval.apply(this, rest); };
       window.requestAnimationFrame = function (...rest) { counts.frames += 1; return own.requestAnimationFrame.apply(this, rest); };
       const observer = new MutationObserver((records) => { counts.mutations += records.length; });
       observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
       try {
         await new Promise((resolve) => own.setTimeout.call(window, resolve, 3000));
       } finally {
         Object.assign(window, own);
         observer.disconnect();
       }
       const running = document.getAnimations().filter((a) => a.playState === 'running').map((a) => a.animationName ?? String(a.id));
       return { ...counts, running };`,
    )
    assert.deepEqual(idle, { ok: true, value: { timers: 0, frames: 0, mutations: 0, running: [] } })
  })

  it('a hidden window pauses every animation of its page', async () => {
    // A shimmering placeholder, as a thumbnail on its way shows.
    await driver.executeScript(`
      const probe = document.createElement('div');
      probe.className = 'photo-thumb skeleton e2e-probe';
      document.body.append(probe);`)
    const state = () =>
      driver.executeScript(`return [document.visibilityState, document.documentElement.hasAttribute('data-page-hidden'),
        document.querySelector('.e2e-probe').getAnimations().map((a) => a.playState).join()]`)
    assert.deepEqual(await state(), ['visible', false, 'running'])
    const main = xdotool('search', '--onlyvisible', '--name', '^Tovanel$').split('\n')[0]
    xdotool('windowunmap', '--sync', main)
    try {
      await driver.wait(async () => (await state())[0] === 'hidden', 60000, 'the page hidden')
      assert.deepEqual(await state(), ['hidden', true, 'paused'])
    } finally {
      // Mapped again, the window takes back the keyboard focus it lost.
      xdotool('windowmap', '--sync', main)
      xdotool('windowfocus', '--sync', main)
    }
    await driver.wait(async () => (await state())[0] === 'visible', 60000, 'the page shown again')
    assert.deepEqual(await state(), ['visible', false, 'running'])
    await driver.executeScript("document.querySelector('.e2e-probe').remove()")
  })

  it('Escape closes the settings dialog and the guide', async () => {
    for (const [opener, panel] of [
      ['.settings-expand', '.settings-modal'],
      ['.photos-panel__actions .btn.ghost:last-child', '.guide-modal'],
    ]) {
      await (await find(driver, opener)).click()
      await find(driver, panel)
      await driver.actions().sendKeys(Key.ESCAPE).perform()
      await driver.wait(async () => (await driver.findElements(By.css(panel))).length === 0, 60000, panel)
    }
  })

  it('a PC folder dialog dismissed with Escape changes nothing and shows nothing', async () => {
    const before = new Set(xdotool('search', '--onlyvisible', '--name', '.*').split('\n'))
    const add = await find(driver, '.groups-add .btn.coral')
    const label = await add.getText()
    await add.click()
    let dialog = ''
    // A minute's safety net.
    for (let attempt = 0; attempt < 600 && !dialog; attempt += 1) {
      await new Promise((resolve) => setTimeout(resolve, 100))
      dialog = xdotool('search', '--onlyvisible', '--name', '.*')
        .split('\n')
        .find((id) => id && !before.has(id))
    }
    assert.ok(dialog, 'the GTK folder dialog opened')
    assert.equal(await add.getAttribute('disabled'), 'true')
    // Keys through XTEST: GTK ignores synthetic events sent to a window.
    xdotool('key', 'Escape')
    await driver.wait(async () => !(await add.getAttribute('disabled')), 60000, 'the add button back')
    assert.equal(await add.getText(), label)
    assert.equal(xdotool('search', '--onlyvisible', '--name', '.*').split('\n').includes(dialog), false)
    assert.deepEqual(await driver.findElements(By.css('[role="alertdialog"]')), [])
    assert.equal(program.commands().includes('add_local_folder_group'), false)
  })

  it('a PIN typed fast the moment its dialog opens is set, both entries whole', async () => {
    await driver.executeScript(`for (const el of document.querySelectorAll('[role="alertdialog"] .msg-dialog-close')) el.click()`)
    const toggle = await find(driver, `.settings-column .toggle[aria-label^="${t('settings.pinLock')} "]`)
    assert.equal(await toggle.getAttribute('aria-checked'), 'false')
    await toggle.click()
    await find(driver, '.pin-modal')
    // Keys through XTEST, as a person types them, one millisecond apart,
    // without a click into the field first.
    const main = xdotool('search', '--onlyvisible', '--name', '^Tovanel$').split('\n')[0]
    xdotool('windowfocus', '--sync', main)
    xdotool('key', '--delay', '1', '1', '2', '3', '4', 'Return', '1', '2', '3', '4', 'Return')
    await driver.wait(
      // A boolean: an element handed back could be gone by the time it arrives.
      () => driver.executeScript("return document.querySelector('.pin-modal') === null"),
      60000,
      'the PIN dialog done',
    )
    await driver.wait(async () => (await toggle.getAttribute('aria-checked')) === 'true', 60000, 'the PIN lock on')
    // Four digits twice and alike, or the dialog would not have closed: one set, no retry.
    assert.equal(program.commands().filter((name) => name === 'set_screensaver_pin').length, 1)
    // Only the screensaver's windows may check a PIN (its own tests do).
    assert.deepEqual(await inPage(driver, "return window.__TOVANEL_INTERNALS__.invoke('verify_screensaver_pin', { pin: '1234' })"), {
      ok: false,
      error: 'Command verify_screensaver_pin not allowed by ACL',
    })
  })

  it('with the PIN on, changing it and switching it off ask for the current PIN', async () => {
    const toggle = await find(driver, `.settings-column .toggle[aria-label^="${t('settings.pinLock')} "]`)
    assert.equal(await toggle.getAttribute('aria-checked'), 'true')
    const title = () => driver.executeScript("return document.querySelector('.pin-modal .modal-title')?.textContent ?? null")
    const alert = () => driver.executeScript("return document.querySelector('.pin-modal [role=\"alert\"]')?.textContent ?? null")
    const enter = async (...pins) => {
      for (const pin of pins) {
        const field = await find(driver, '.pin-modal-input')
        await field.clear()
        await field.sendKeys(pin, Key.ENTER)
      }
    }
    const shows = (wanted, what) => driver.wait(async () => (await title()) === wanted, 60000, what)

    // Past the page, the native side refuses on its own.
    const asked = await inPage(driver, "return window.__TOVANEL_INTERNALS__.invoke('set_screensaver_pin', { pin: '9999' })")
    assert.deepEqual(asked, { ok: false, error: '{"code":"SCREENSAVER_PIN_WRONG"}' })
    const off = await inPage(
      driver,
      `const state = await window.__TOVANEL_INTERNALS__.invoke('get_bootstrap');
       return window.__TOVANEL_INTERNALS__.invoke('save_settings', { settings: { ...state.settings, screensaverPinEnabled: false } })`,
    )
    assert.deepEqual(off, { ok: false, error: '{"code":"SCREENSAVER_PIN_WRONG"}' })

    await (await find(driver, `.settings-column .settings-row__control .btn.ghost`)).click()
    await shows(t('settings.pinCurrentTitle'), 'the current PIN asked for')
    await enter('0000')
    await shows(t('settings.pinNewTitle'), 'the new PIN asked for')
    await enter('5678', '5678')
    await shows(t('settings.pinCurrentTitle'), 'the current PIN asked for again')
    assert.equal(await alert(), t('errors.SCREENSAVER_PIN_WRONG'))
    await enter('1234', '5678', '5678')
    await shows(null, 'the PIN changed')

    await toggle.click()
    await shows(t('settings.pinOffTitle'), 'the current PIN asked for to switch it off')
    await enter('1234')
    await driver.wait(async () => (await alert()) === t('errors.SCREENSAVER_PIN_WRONG'), 60000, 'the old PIN refused')
    assert.equal(await toggle.getAttribute('aria-checked'), 'true')
    await enter('5678')
    await shows(null, 'the PIN switched off')
    await driver.wait(async () => (await toggle.getAttribute('aria-checked')) === 'false', 60000, 'the PIN lock off')
    const state = await inPage(driver, "return window.__TOVANEL_INTERNALS__.invoke('get_bootstrap')")
    assert.equal(state.value.settings.screensaverPinEnabled, false)
  })

  it('switching the settings to 日本語 changes the page and the tray', async () => {
    await driver.executeScript(`for (const el of document.querySelectorAll('[role="alertdialog"] .msg-dialog-close')) el.click()`)
    const select = await find(driver, '.settings-panel .settings-select')
    await select.findElement(By.css('option[value="ja"]')).click()
    await driver.wait(
      async () => (await (await find(driver, '.settings-panel .section-title h2')).getText()) === MESSAGES.ja['settings.title'],
      60000,
      'the Japanese settings title',
    )
    await driver.wait(async () => program.commands().includes('set_tray_language'), 60000, 'set_tray_language')
    assert.ok(program.commands().includes('save_settings'))
  })

  it('raised no content security policy violation and has no serious accessibility fault', async () => {
    assert.deepEqual(await driver.executeScript('return window.__violations'), [])
    await driver.executeScript(axeSource)
    const found = await inPage(
      driver,
      `const result = await axe.run(document, { resultTypes: ['violations'] });
       return result.violations
         .filter((v) => (v.impact === 'serious' || v.impact === 'critical') && v.id !== 'color-contrast')
         .map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', '));`,
    )
    assert.deepEqual(found, { ok: true, value: [] })
  })
})

describe('signing in against the backend', () => {
  let appData
  let backend
  let program
  before(async () => {
    // Ended with this file however it ends: left over, it would hold the
    // file's output open and the runner would wait for it.
    backend = spawn('setpriv', ['--pdeathsig', 'KILL', '--', process.execPath, path.join(import.meta.dirname, 'fake-backend.mjs')], {
      stdio: ['ignore', 'pipe', 'inherit'],
    })
    const url = await new Promise((resolve, reject) => {
      backend.stdout.once('data', (chunk) => resolve(String(chunk).trim()))
      backend.once('exit', () => reject(new Error('the backend ended')))
    })
    appData = makeDataFolder()
    program = await startProgram(appData, [], { env: { MYRTEL_BACKEND_URL: url } })
  })
  after(async () => {
    await program?.stop()
    backend?.kill()
    removeDataFolder(appData)
  })

  it('a wrong password shows its text; the right one reaches the terms', async () => {
    const { driver } = program
    const lang = await pageLanguage(driver)
    const fill = async (id, password) => {
      const [user, secret] = await driver.findElements(By.css('.auth-form input'))
      await user.clear()
      await user.sendKeys(id)
      await secret.clear()
      await secret.sendKeys(password)
      await (await find(driver, '.auth-submit')).click()
    }
    await find(driver, '.login-screen')
    await fill('e2e-user', 'wrong-pass')
    const alert = await find(driver, '.auth-error')
    await driver.wait(async () => (await alert.getText()) === MESSAGES[lang]['errors.AUTH_INVALID_PASSWORD'], 60000)
    await fill('e2e-user', 'right-pass')
    await find(driver, '.tos-modal-backdrop', 60000)
    assert.ok(program.commands().includes('login'))
  })
})

describe('signing in while the service cannot be reached', () => {
  let appData
  let program
  before(async () => {
    appData = makeDataFolder()
    // A port nothing listens on: the connection is refused.
    program = await startProgram(appData, [], { env: { MYRTEL_BACKEND_URL: 'https://127.0.0.1:1' } })
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  it('says so in the page language, keeps the cause for the log and marks no field', async () => {
    const { driver } = program
    const lang = await pageLanguage(driver)
    await find(driver, '.login-screen')
    const [user, secret] = await driver.findElements(By.css('.auth-form input'))
    await user.sendKeys('e2e-user')
    // As a user does: Return in the password field.
    await secret.sendKeys('some-pass', Key.RETURN)
    const alert = await find(driver, '.auth-error')
    await driver.wait(
      async () => (await alert.getText()) === MESSAGES[lang]['errors.SERVICE_UNREACHABLE'],
      60000,
      'the unreachable text',
    )
    for (const field of [user, secret]) assert.equal(await field.getAttribute('aria-invalid'), null)
    // The password field looks as the user field does: nothing lit. Return
    // leaves the keyboard in it, and its focus ring is no mark.
    await driver.executeScript('document.activeElement.blur()')
    const border = (element) => element.getCssValue('border-top-color')
    // The colour eases back after the blur; a loaded machine reads it midway.
    await driver
      .wait(async () => (await border(secret)) === (await border(user)), 60000)
      .catch(() => {})
    assert.equal(await border(secret), await border(user))
    const log = readFileSync(path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'logs', 'auth.log'), 'utf8')
    assert.match(log, /sign-in request failed: \S/)
    assert.doesNotMatch(log, /some-pass/)
  })
})
