// The main window's pages in each of the four languages at the window sizes
// the program takes (its default 1120×760, its minimum 920×680, and widths
// between and above), measured in the real engine: the settings card shows
// whole rows, a folder's path wraps only between its names, the sign-up
// placeholders fit their fields, and the final preview's margin sliders
// start at one place. The lock-screen note follows a language switch. Each
// state is kept as a screenshot.
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { By, until } from 'selenium-webdriver'
import { MESSAGES } from '../../ui/src/i18n/messages/index.js'
import { makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { enterAsGuest, passOffers, resizeWindow, selectFolderByCommands, waitFor, writeSolidPng, xdotool } from './screens.mjs'
import { keepScreenshot, pngSize } from './screenshots.mjs'

const LANGUAGES = ['en', 'ko', 'ja', 'zh']
const DASHBOARD_SIZES = [
  [1200, 760],
  [1120, 760],
  [942, 680],
  [931, 680],
  [920, 680],
]
const STUDIO_SIZES = [
  [1120, 760],
  [920, 680],
]

describe('the main window in four languages', () => {
  let appData
  let program
  let driver
  const find = (css) => driver.wait(until.elementLocated(By.css(css)), 60000, css)
  const gone = (css) =>
    waitFor(async () => !(await driver.executeScript('return document.querySelector(arguments[0]) !== null', css)), `${css} gone`)
  const click = (css, text) =>
    driver.executeScript(
      `const button = [...document.querySelectorAll(arguments[0])].find((element) => element.textContent.trim() === arguments[1]);
       if (!button) return false;
       button.click();
       return true`,
      css,
      text,
    )
  const clickText = async (css, text) => waitFor(() => click(css, text), `"${text}" in ${css}`)
  const resize = (width, height) => resizeWindow(driver, '^Tovanel$', width, height)

  before(async () => {
    appData = makeDataFolder()
    // Names long enough to wrap in a group card, one with digits that a
    // break anywhere cut apart.
    const folder = path.join(appData, 'Pictures', 'Family Photographs', 'Trip2024', 'Jeju2024Summer')
    mkdirSync(folder, { recursive: true })
    writeSolidPng(path.join(folder, 'a.png'), 800, 600, [214, 150, 90])
    writeSolidPng(path.join(folder, 'b.png'), 600, 800, [60, 120, 200])
    program = await startProgram(appData)
    driver = program.driver
    await waitFor(() => xdotool('search', '--onlyvisible', '--name', '^Tovanel$'), 'the main window')
    await enterAsGuest(driver)
    await selectFolderByCommands(driver, folder)
  })
  after(async () => {
    await program?.stop()
    removeDataFolder(appData)
  })

  // Chooses `lang` in the settings card, as the user does.
  async function chooseLanguage(lang) {
    await find('.settings-panel .settings-select')
    await driver.executeScript(
      `const select = document.querySelector('.settings-panel .settings-select');
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       set.call(select, arguments[0]);
       select.dispatchEvent(new Event('change', { bubbles: true }))`,
      lang,
    )
    await waitFor(() => driver.executeScript('return document.documentElement.lang === arguments[0]', lang), `the page in ${lang}`)
  }

  // Rows of the settings card cut by its scrolling list's edge, rows of it
  // wider than the card, and a folder name broken across lines.
  const dashboardFaults = () =>
    driver.executeScript(`
      const list = document.querySelector('.settings-list');
      list.scrollTop = 0;
      const box = list.getBoundingClientRect();
      const cut = [...list.querySelectorAll('.settings-row')]
        .map((row) => ({ text: row.querySelector('strong').textContent, rect: row.getBoundingClientRect() }))
        .filter(({ rect }) => rect.top < box.bottom - 0.5 && rect.bottom > box.bottom + 0.5)
        .map(({ text, rect }) => text + ' ' + Math.round(rect.top) + '..' + Math.round(rect.bottom) + ' past ' + Math.round(box.bottom));
      const wide = [list, ...list.querySelectorAll('.settings-row')]
        .filter((element) => element.scrollWidth > element.clientWidth)
        .map((element) => element.className);
      const broken = [];
      const meta = document.querySelectorAll('.group-card__meta');
      const texts = document.createTreeWalker(meta[0] ?? document.createElement('p'), NodeFilter.SHOW_TEXT);
      for (let text = texts.nextNode(); text; text = texts.nextNode()) {
        // Every word of a name: a line may break at its spaces and after
        // its hyphens, as anywhere in a text, and after a separator.
        for (const word of text.data.matchAll(/[^\\s/\\\\-]+/g)) {
          const range = document.createRange();
          range.setStart(text, word.index);
          range.setEnd(text, word.index + word[0].length);
          // A range starting at a line's break also gives an empty box at
          // the end of the line before.
          const boxes = [...range.getClientRects()].filter((rect) => rect.width > 0);
          const lines = new Set(boxes.map((rect) => Math.round(rect.top)));
          if (lines.size > 1) broken.push(word[0]);
        }
      }
      const paths = meta.length;
      return { cut, wide, broken, paths };`)

  // Placeholders wider than the room their fields give them.
  const cutPlaceholders = () =>
    driver.executeScript(`
      const context = document.createElement('canvas').getContext('2d');
      return [...document.querySelectorAll('.signup-card input[placeholder]')].flatMap((input) => {
        const style = getComputedStyle(input);
        context.font = style.font;
        const needed = context.measureText(input.placeholder).width;
        const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return needed > room ? [input.placeholder + ': ' + Math.ceil(needed) + ' > ' + Math.floor(room)] : [];
      })`)

  // Where each margin slider starts and how wide it is.
  const sliders = () =>
    driver.executeScript(`
      return [...document.querySelectorAll('.margin-slider-row .range-row__input')].map((slider) => {
        const rect = slider.getBoundingClientRect();
        return [Math.round(rect.left), Math.round(rect.width)];
      })`)

  it('words the lock-screen note anew after each language switch', async () => {
    await chooseLanguage('en')
    const note = () =>
      driver.executeScript(
        "return document.querySelector('.settings-list .btn.ghost').closest('.settings-row').querySelector('small').textContent",
      )
    await clickText('.settings-list .btn', MESSAGES.en['settings.lockscreenApplyBtn'])
    // Whichever the display allows: applied, nothing to apply, or failed.
    const keys = ['settings.lockscreenApplied', 'settings.lockscreenApplyNoTarget', 'settings.lockscreenApplyFailed']
    const key = await waitFor(async () => {
      const shown = await note()
      return keys.find((candidate) => shown.startsWith(MESSAGES.en[candidate])) ?? null
    }, 'the lock-screen note')
    for (const lang of [...LANGUAGES.slice(1), 'en']) {
      await chooseLanguage(lang)
      assert.ok((await note()).startsWith(MESSAGES[lang][key]), `${lang}: ${await note()}`)
    }
  })

  for (const lang of LANGUAGES) {
    it(`lays the dashboard out in ${lang}`, async () => {
      await chooseLanguage(lang)
      for (const [width, height] of DASHBOARD_SIZES) {
        await resize(width, height)
        const faults = await dashboardFaults()
        const shot = await keepScreenshot(driver, `dashboard-${lang}-${width}x${height}`)
        assert.deepEqual(pngSize(shot), { width, height })
        assert.equal(faults.paths, 1, 'one folder group')
        assert.deepEqual({ cut: faults.cut, wide: faults.wide, broken: faults.broken }, { cut: [], wide: [], broken: [] }, `${lang} at ${width}×${height}`)
      }
    })

    it(`lays the final print preview's margins out in ${lang}`, async () => {
      const messages = MESSAGES[lang]
      for (const [width, height] of STUDIO_SIZES) {
        await resize(width, height)
        await clickText('.topbar-actions button', messages['wallpaper.print'])
        await find('.print-studio-modal')
        await (await find('.studio-btn--print')).click()
        await find('.margin-slider-row')
        const [first, ...others] = await sliders()
        assert.equal(others.length, 3)
        for (const slider of others) assert.deepEqual(slider, first, `${lang} at ${width}×${height}: ${JSON.stringify([first, ...others])}`)
        await keepScreenshot(driver, `final-preview-${lang}-${width}x${height}`)
        await (await find('.final-preview-cancel')).click()
        await gone('.final-preview-dialog')
        await (await find('.print-studio-header .studio-btn--icon')).click()
        await gone('.print-studio-modal')
      }
    })

    it(`fits the sign-up placeholders in ${lang}`, async () => {
      const messages = MESSAGES[lang]
      await resize(1120, 760)
      await clickText('.topbar-actions button', messages['login.signupLink'])
      await find('.signup-card')
      for (const [width, height] of [
        [1120, 760],
        [920, 680],
      ]) {
        await resize(width, height)
        assert.deepEqual(await cutPlaceholders(), [], `${lang} at ${width}×${height}`)
        await keepScreenshot(driver, `signup-${lang}-${width}x${height}`)
        // The password's button reads longer once the password shows.
        await clickText('.signup-inline .btn', messages['signup.pwShow'])
        await find('.signup-inline input[type="text"][autocomplete="new-password"]')
        assert.deepEqual(await cutPlaceholders(), [], `${lang} at ${width}×${height}, password shown`)
        await clickText('.signup-inline .btn', messages['signup.pwHide'])
      }
      // Back to the dashboard as the same guest.
      await (await find('.signup-back')).click()
      await (await find('.auth-guest')).click()
      await passOffers(driver)
    })
  }
})
