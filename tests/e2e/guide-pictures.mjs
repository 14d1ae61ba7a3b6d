// Makes the "How to use" guide pictures, assets/images/quickstart_<lang>.png
// (a still) and .webp (the steps one after the other), from the program's own
// pages: a guest with a sample folder, one screenshot per step with its
// numbered callout, laid out as numbered cards that carry the step's text in
// the page's language. Run by hand through tools/make-guide-pictures after the
// pages change, and commit what it writes; no test runs it.
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { By, until } from 'selenium-webdriver'
import { translate } from '../../ui/src/i18n/language.js'
import { SUPPORTED_LANGUAGES } from '../../ui/src/i18n/messages/index.js'
import { chooseFolder } from './file-dialog.mjs'
import { makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { chooseFirstGroup, enterAsGuest, moveAllAvailable, pause } from './screens.mjs'
import { pagePicture } from './screenshots.mjs'

const OUT = path.join(import.meta.dirname, '..', '..', 'assets', 'images')
// The window the pages are shot in, and the guide picture's own size.
const WINDOW = { width: 1280, height: 800 }
// Seconds each step of the moving picture stays.
const STEP_SECONDS = 2.5
// Sample pictures: ImageMagick's plasma with a fixed seed, so a run makes the
// same folder every time.
const SAMPLES = [
  ['lake', 'plasma:#2f6f9f-#9fd0e8', 11],
  ['field', 'plasma:#4f8f3f-#e8d06f', 23],
  ['dusk', 'plasma:#6f3f8f-#f09f5f', 37],
  ['snow', 'plasma:#c8d8e8-#ffffff', 41],
]

function makeSamples(folder) {
  mkdirSync(folder, { recursive: true })
  for (const [name, pattern, seed] of SAMPLES) {
    const file = path.join(folder, `${name}.jpg`)
    execFileSync('convert', ['-seed', String(seed), '-size', '960x640', pattern, '-blur', '0x3', '-quality', '88', file])
  }
}

// Two frames drawn, or a second at most: WebKit holds frames back from a
// window it counts as hidden.
const FRAMES = 'new Promise((done) => { requestAnimationFrame(() => requestAnimationFrame(done)); setTimeout(done, 1000) })'

async function settle(driver) {
  await pause(400)
  await driver.executeAsyncScript(`${FRAMES}.then(arguments[0])`)
}

// The page as it is now, and where `element` lies on it.
async function shot(driver, element) {
  if (process.env.GUIDE_TRACE) console.log('shot', await element.getText())
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", element)
  await settle(driver)
  const rect = await driver.executeScript('const r = arguments[0].getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }', element)
  const png = await pagePicture(driver)
  return { image: png, rect }
}

const buttonNamed = (driver, scope, text) =>
  driver.wait(until.elementLocated(By.xpath(`//*[contains(@class,'${scope}')]//button[normalize-space()='${text}']`)), 20000, text)

// The four steps of a guest's first start: each its screenshot, where the
// element its callout points at lies, and the button its text names.
async function shootSteps(driver, lang, folder) {
  const t = (key, params) => translate(lang, key, params)
  await driver.manage().window().setRect(WINDOW)
  const steps = []
  const guest = await driver.wait(until.elementLocated(By.css('.auth-guest')), 20000)
  steps.push({ ...(await shot(driver, guest)), button: t('login.guestStart') })
  await enterAsGuest(driver)
  const add = await driver.wait(until.elementLocated(By.css('.groups-add .btn.coral')), 20000)
  // The button's label starts with a folder sign the text does not repeat.
  steps.push({ ...(await shot(driver, add)), button: t('groups.findImages').replace(/^\P{L}+/u, '') })
  await add.click()
  await chooseFolder(t('window.chooseFolder'), folder)
  // The new group is chosen once its pictures are read.
  await driver.wait(until.elementLocated(By.css('.group-card.selected')), 60000, 'the folder group')
  await chooseFirstGroup(driver)
  await moveAllAvailable(driver, SAMPLES.length)
  const save = await driver.findElement(By.css('.photo-pane--selected .photo-pane__tools .btn.coral'))
  steps.push({ ...(await shot(driver, save)), button: t('photos.saveSelection') })
  await save.click()
  await (await driver.wait(until.elementLocated(By.css('.msg-dialog--confirm .msg-dialog-confirm')), 20000)).click()
  await driver.wait(async () => (await driver.findElements(By.css('.msg-dialog'))).length === 0, 20000, 'the dialog to close')
  const change = await buttonNamed(driver, 'topbar-actions', t('wallpaper.changeNow'))
  steps.push({ ...(await shot(driver, change)), button: t('wallpaper.changeNow') })
  return steps
}

// The guide picture, drawn by ImageMagick (text through Pango): a title bar
// and the numbered cards, each with its screenshot, the callout on it and the
// step's text. `lit` is the card the moving picture shows at this moment (null:
// all of them). The program's own page would refuse the inline styles of a
// page written into it.
const FONTS = { ko: 'Noto Sans CJK KR', ja: 'Noto Sans CJK JP', zh: 'Noto Sans CJK SC', en: 'Noto Sans CJK JP' }
const CARD = { width: 598, height: 330, left: 32, top: 98, gap: 20 }
const THUMB = { width: 336, height: (336 * WINDOW.height) / WINDOW.width }

function drawGuide(lang, steps, lit, work, file) {
  const t = (key, params) => translate(lang, key, params)
  const markup = (text) => text.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' })[c])
  const font = FONTS[lang] ?? FONTS.en
  // Pango's sizes are points at 96 dots an inch; each text sets its own
  // alignment before it is read.
  const args = ['-density', '96', '-size', `${WINDOW.width}x${WINDOW.height}`, 'xc:#f3f6fb', '-fill', '#2f6fe8', '-draw', `rectangle 0,0 ${WINDOW.width},76`]
  args.push('(', '-background', 'none', '-define', 'pango:align=left', '-size', '900x', `pango:<span font="${font} Bold 22" foreground="#ffffff">${markup(t('wallpaper.howToUse'))}</span>`, ')', '-geometry', '+40+20', '-composite')
  steps.forEach((step, index) => {
    const n = index + 1
    const left = CARD.left + (index % 2) * (CARD.width + CARD.gap)
    const top = CARD.top + Math.floor(index / 2) * (CARD.height + CARD.gap)
    const shot = path.join(work, `${lang}-step${n}.png`)
    writeFileSync(shot, step.image)
    const thumbLeft = left + 16
    const thumbTop = top + (CARD.height - THUMB.height) / 2
    const scale = THUMB.width / WINDOW.width
    const ring = {
      left: thumbLeft + step.rect.x * scale - 4,
      top: thumbTop + step.rect.y * scale - 4,
      right: thumbLeft + (step.rect.x + step.rect.width) * scale + 4,
      bottom: thumbTop + (step.rect.y + step.rect.height) * scale + 4,
    }
    const textLeft = thumbLeft + THUMB.width + 16
    const textWidth = left + CARD.width - 16 - textLeft
    args.push(
      '-fill', '#ffffff', '-stroke', '#d5deea', '-strokewidth', '1',
      '-draw', `roundrectangle ${left},${top} ${left + CARD.width},${top + CARD.height} 16,16`, '-stroke', 'none',
      '(', shot, '-resize', `${THUMB.width}x${THUMB.height}!`, '-bordercolor', '#c9d3e0', '-border', '1', ')',
      '-geometry', `+${thumbLeft - 1}+${thumbTop - 1}`, '-composite',
      '-fill', 'none', '-stroke', '#ff5a3c', '-strokewidth', '3',
      '-draw', `roundrectangle ${ring.left},${ring.top} ${ring.right},${ring.bottom} 8,8`, '-stroke', 'none',
      '-fill', '#ff5a3c', '-draw', `circle ${ring.right},${ring.top} ${ring.right + 15},${ring.top}`,
      '(', '-background', 'none', '-size', '30x', '-define', 'pango:align=center', `pango:<span font="${font} Bold 12" foreground="#ffffff">${n}</span>`, ')',
      '-geometry', `+${ring.right - 15}+${ring.top - 11}`, '-composite',
      '-fill', '#2f6fe8', '-draw', `circle ${textLeft + 22},${top + 40} ${textLeft + 44},${top + 40}`,
      '(', '-background', 'none', '-size', '44x', '-define', 'pango:align=center', `pango:<span font="${font} Bold 16" foreground="#ffffff">${n}</span>`, ')',
      '-geometry', `+${textLeft}+${top + 24}`, '-composite',
      '(', '-background', 'none', '-define', 'pango:align=left', '-size', `${textWidth}x`,
      `pango:<span font="${font} Bold 14" foreground="#1f2a3a">${markup(t(`guide.step${n}Title`))}</span>\n\n<span font="${font} 11" foreground="#3b4758">${markup(t(`guide.step${n}Body`, { button: step.button }))}</span>`,
      ')', '-geometry', `+${textLeft}+${top + 76}`, '-composite',
    )
    if (lit !== null && lit !== index) {
      args.push('-fill', '#f3f6fbb0', '-draw', `rectangle ${left},${top} ${left + CARD.width},${top + CARD.height}`)
    }
  })
  execFileSync('convert', [...args, file])
}

async function makeGuide(lang, work) {
  const appData = makeDataFolder()
  let program
  try {
    const folder = path.join(appData, 'Pictures')
    makeSamples(folder)
    const trace = (what) => process.env.GUIDE_TRACE && console.log(new Date().toISOString(), what)
    trace('start')
    program = await startProgram(appData)
    trace('started')
    const { driver } = program
    // The page starts in the language its address names.
    const address = new URL(await driver.getCurrentUrl())
    address.searchParams.set('lang', lang)
    await driver.get(address.href)
    trace('reloaded')
    const guestButton = await driver.wait(until.elementLocated(By.css('.auth-guest')), 20000)
    await driver.wait(until.elementTextIs(guestButton, translate(lang, 'login.guestStart')), 10000, `the page in ${lang}`)
    const steps = await shootSteps(driver, lang, folder).catch(async (error) => {
      writeFileSync(path.join(work, 'failed.png'), await pagePicture(driver))
      throw error
    })
    drawGuide(lang, steps, null, work, path.join(OUT, `quickstart_${lang}.png`))
    const frames = []
    for (const lit of [...steps.keys(), null]) {
      const file = path.join(work, `${lang}-${frames.length}.png`)
      drawGuide(lang, steps, lit, work, file)
      frames.push(file)
    }
    execFileSync('convert', [
      '-delay', String(STEP_SECONDS * 100), '-loop', '0', ...frames,
      '-quality', '82', '-define', 'webp:method=6', path.join(OUT, `quickstart_${lang}.webp`),
    ])
  } finally {
    await program?.stop()
    removeDataFolder(appData)
  }
}

const languages = process.argv.slice(2).length > 0 ? process.argv.slice(2) : SUPPORTED_LANGUAGES
const work = makeDataFolder()
try {
  for (const lang of languages) {
    if (!SUPPORTED_LANGUAGES.includes(lang)) throw new Error(`no such language: ${lang}`)
    await makeGuide(lang, work)
    console.log(`made quickstart_${lang}.png and .webp`)
  }
} finally {
  if (!process.env.GUIDE_TRACE) removeDataFolder(work)
  else console.log('work folder', work)
}
