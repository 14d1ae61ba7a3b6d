// A member's road through the real program against the service running as
// processes of its own (member-service.mjs): signing in through the form, the
// first synchronisation with its progress, the dashboard's groups, the files
// and rows it leaves, and on the way what goes wrong: the access token
// expiring mid-run, a photo whose objects are missing, the backend dying
// mid-run, a sign-out and sign-in again; then two of the account's photos as
// the wallpapers of two monitors. One service and one program serve every case.
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { By, until } from 'selenium-webdriver'
import { MESSAGES } from '../../ui/src/i18n/messages/index.js'
import { inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { account, groups, missingPhoto, startMemberService } from './member-service.mjs'
import { clickWithText, moveAvailable, pageLanguage, passGalleryAndGuide, xdotool } from './screens.mjs'
import {
  addMonitors,
  appliedWallpapers,
  monitors,
  near,
  removeMonitors,
  rootPixel,
  saveSelection,
  wallpaperLog,
} from './wallpaper-run.mjs'

// Generous: a loaded machine runs the sanitised program slowly; a wait ends when its element is there.
const find = (driver, css, timeout = 120000) => driver.wait(until.elementLocated(By.css(css)), timeout, css)

function text(lang, key, params = {}) {
  const message = MESSAGES[lang][key] ?? MESSAGES.ko[key]
  return message.replace(/\{(\w+)\}/g, (whole, name) => (name in params ? String(params[name]) : whole))
}

// Every file below `folder`, as paths relative to it.
function filesBelow(folder) {
  if (!existsSync(folder)) return []
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(folder, path.join(entry.parentPath ?? entry.path, entry.name)))
}

describe('a member signs in, syncs and makes the photos the wallpaper', () => {
  let work
  let appData
  let service
  let program
  let driver
  let lang
  let user
  const shown = (css) =>
    driver.executeScript('const el = document.querySelector(arguments[0]); return el ? el.textContent : null', css)
  const status = () => shown('.hero .status-card .status-value')
  const photoLists = (groupId) =>
    service.backendRequests.filter((r) => r.path === '/api/desktop/photos' && r.query.groupId === groupId)

  async function signIn() {
    const [id, secret] = await driver.findElements(By.css('.auth-form input'))
    await id.clear()
    await id.sendKeys(account.userId)
    await secret.clear()
    await secret.sendKeys(account.password)
    await (await find(driver, '.auth-submit')).click()
  }
  async function waitForSynced(what) {
    await driver.wait(
      async () => (await status()) === 'synced' && (await shown('.hero .sync-progress-panel')) === null,
      120000,
      what,
    )
  }
  const pressSync = () =>
    clickWithText(driver, '.topbar-actions button', (said) => said === text(lang, 'wallpaper.sync'), 'the sync button')
  const rows = async () => {
    const reply = await inPage(
      driver,
      "return window.__TOVANEL_INTERNALS__.invoke('load_recent_photos', { page: 1, pageSize: 50 })",
    )
    assert.ok(reply.ok, reply.error)
    return new Map(reply.value.photos.map((photo) => [photo.photoId, photo]))
  }
  // The store addresses of the photo whose objects are missing.
  const missingObjects = () => {
    const photo = service.catalogue.photos.find((one) => one.id === missingPhoto)
    return [photo.originalKey, photo.thumbnailKey].map((key) => `/myrtel-e2e/${key}`).sort()
  }
  const objectBytes = (key) => readFileSync(path.join(service.objects, key))
  const groupFolder = (groupId) => path.join(user, 'groups', groupId)
  const thumbnailFile = (photo) => path.join(groupFolder(photo.groupId), 'thumbnails', `${photo.id}.jpg`)
  const originalFile = (photo) => path.join(groupFolder(photo.groupId), 'originals', `${photo.id}.${photo.kind}`)

  before(async () => {
    addMonitors()
    work = makeDataFolder()
    service = await startMemberService(path.join(work, 'service'))
    appData = path.join(work, 'app')
    mkdirSync(appData)
    user = path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'users', account.userId)
    // The first run meets an access token that expires after the group list
    // and the first group's photos, and waits in the second group's list.
    service.expireTokenAfter(2)
    service.holdPhotos('g-hiking')
    program = await startProgram(appData, [], { env: service.env })
    driver = program.driver
    lang = await pageLanguage(driver)
  })
  after(async () => {
    await program?.stop()
    service?.stop()
    removeDataFolder(work)
    removeMonitors()
  })

  it('signing in through the form starts the sync, whose progress shows while it runs', async () => {
    await find(driver, '.login-screen')
    await signIn()
    await find(driver, '.tos-modal-backdrop')
    await (await find(driver, '.tos-modal-agree input')).click()
    await (await find(driver, '.tos-modal-actions .gallery-btn-primary')).click()
    await find(driver, '.app-shell')
    await driver.wait(async () => service.heldGroups.length === 1, 60000, 'the second group asked for')
    const loading = text(lang, 'errors.SYNC_LOADING_GROUP_PHOTOS', { groupName: 'Hiking' })
    await driver.wait(
      async () => (await shown('.hero .sync-progress-head span')) === loading,
      60000,
      `the progress "${loading}"`,
    )
    assert.equal(await status(), text(lang, 'wallpaper.syncing'))
    service.release()
    await passGalleryAndGuide(driver)
    await waitForSynced('the first sync done')
  })

  it('an access token expiring mid-sync is refreshed once, and no error shows', async () => {
    const refreshes = service.backendRequests.filter((r) => r.path === '/api/auth/refresh')
    assert.equal(refreshes.length, 1)
    const hiking = photoLists('g-hiking')
    assert.equal(hiking.length, 2)
    assert.equal(hiking[0].bearer, 'access-1')
    assert.equal(hiking[1].bearer, 'access-2')
    assert.equal(photoLists('g-family').length, 1)
    assert.equal(await shown('.sync-error'), null)
    assert.equal(await shown('[role="alertdialog"]'), null)
  })

  it('the dashboard shows both groups with their covers and photo counts', async () => {
    const cards = await driver.executeScript(`
      return [...document.querySelectorAll('.groups-list .group-card')].map((card) => ({
        name: card.querySelector('.group-card__name').textContent,
        cover: card.querySelector('img.group-card__cover')?.getAttribute('src') ?? null,
        drawn: (card.querySelector('img.group-card__cover')?.naturalWidth ?? 0) > 0,
        meta: card.querySelector('.group-card__meta').textContent,
      }))`)
    assert.equal(cards.length, 2, JSON.stringify(cards))
    let total = 0
    for (const group of service.catalogue.groups) {
      const card = cards.find((one) => one.name.includes(group.name))
      assert.ok(card, `a card for ${group.name}`)
      // The cover the sync stored, shown from its file.
      assert.ok(card.cover?.startsWith('asset://localhost/'), card.cover)
      assert.deepEqual(readFileSync(decodeURIComponent(new URL(card.cover).pathname)), objectBytes(group.coverKey))
      assert.ok(card.drawn, `the cover of ${group.name} is drawn`)
      // Counted from what is stored: the photos that have a file, the people who uploaded them.
      const photos = service.catalogue.photos.filter((photo) => photo.groupId === group.id)
      const count = photos.filter((photo) => photo.id !== missingPhoto).length
      const members = new Set(photos.map((photo) => photo.uploader)).size
      total += count
      const ownership = text(lang, group.owner ? 'groups.owned' : 'groups.shared')
      assert.equal(card.meta, text(lang, 'groups.metaRemote', { count, members, ownership }))
    }
    const values = await driver.executeScript(
      "return [...document.querySelectorAll('.hero .status-card .status-value')].map((el) => el.textContent)",
    )
    assert.deepEqual(values, ['synced', '2', String(total)])
  })

  it('keeps every synced photo as its files and rows; the one without objects is skipped and logged', async () => {
    const stored = await rows()
    // The photo without a picture is not listed.
    assert.deepEqual(
      service.catalogue.photos.map((photo) => photo.id).filter((id) => !stored.has(id)),
      [missingPhoto],
    )
    for (const photo of service.catalogue.photos) {
      if (photo.id === missingPhoto) continue
      const row = stored.get(photo.id)
      assert.equal(row.localThumbnailPath, thumbnailFile(photo), photo.id)
      assert.equal(row.localOriginalPath, originalFile(photo), photo.id)
      assert.equal(row.downloadState, 'original', photo.id)
      assert.ok(readFileSync(thumbnailFile(photo)).equals(objectBytes(photo.thumbnailKey)), photo.id)
      assert.ok(readFileSync(originalFile(photo)).equals(objectBytes(photo.originalKey)), photo.id)
    }
    for (const group of groups) {
      assert.deepEqual(readdirSync(path.join(groupFolder(group.id), 'covers')), ['cover.png'])
    }
    const log = readFileSync(path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'logs', 'photo_sync.log'), 'utf8')
    const notThere = '이미지 다운로드가 성공하지 못했습니다. 응답 코드: 404'
    assert.ok(log.includes(`photo_id=${missingPhoto} thumbnail_download_failed error=${notThere}`), log)
    assert.ok(log.includes(`TIMING photo_id=${missingPhoto} idx=`), log)
    assert.ok(log.includes(`original_download_failed error=${notThere}`), log)
    assert.ok(log.includes('thumbnail_sync_result downloaded=29 total=30'), log)
    // Every address the program asked the store for was signed and held.
    assert.deepEqual(
      service.storeRequests.filter((r) => r.status !== 200).map((r) => `${r.status} ${r.path}`).sort(),
      missingObjects().map((address) => `404 ${address}`),
    )
  })

  it('the backend dying mid-sync shows why in the page language, leaves nothing half-written, and the next sync completes', async () => {
    const family = service.addPhotos('g-family', 2)
    const hiking = service.addPhotos('g-hiking', 2)
    service.holdPhotos('g-hiking')
    await pressSync()
    await driver.wait(async () => service.heldGroups.length === 2, 60000, 'the second group asked for again')
    await service.killBackend()
    await driver.wait(async () => (await shown('.hero .sync-error')) !== null, 120000, 'the sync error')
    // The service's words in the page language; the transport's text is in the log only.
    assert.equal(
      await shown('.hero .sync-error'),
      text(lang, 'errors.SYNC_FAILED_DETAIL', { error: text(lang, 'errors.SERVICE_UNREACHABLE') }),
    )
    assert.equal(await status(), 'failed')
    const syncLog = readFileSync(path.join(appData, 'com.tovanel.desktop', 'Tovanel', 'logs', 'photo_sync.log'), 'utf8')
    assert.match(syncLog, /photo_metadata_sync_failed error=\{"code":"SERVICE_UNREACHABLE"\} cause=\S/)

    // What the run got, it got whole; what it did not get, it has no trace of.
    assert.deepEqual(
      filesBelow(user).filter((file) => path.basename(file).startsWith('.')),
      [],
    )
    const stored = await rows()
    for (const photo of family) {
      assert.equal(stored.get(photo.id)?.downloadState, 'original', photo.id)
      assert.ok(readFileSync(originalFile(photo)).equals(objectBytes(photo.originalKey)), photo.id)
    }
    for (const photo of hiking) {
      assert.equal(stored.has(photo.id), false, photo.id)
      assert.equal(existsSync(thumbnailFile(photo)), false, photo.id)
    }

    await service.restartBackend()
    await pressSync()
    await waitForSynced('the sync after the backend came back')
    assert.equal(await shown('.hero .sync-error'), null)
    const after = await rows()
    for (const photo of hiking) {
      assert.equal(after.get(photo.id)?.localOriginalPath, originalFile(photo), photo.id)
      assert.ok(readFileSync(thumbnailFile(photo)).equals(objectBytes(photo.thumbnailKey)), photo.id)
    }
  })

  it('signing out and in again downloads nothing already downloaded', async () => {
    const storeBefore = service.storeRequests.length
    const listsBefore = service.backendRequests.length
    await (await find(driver, '.user-menu__trigger')).click()
    await (await find(driver, '.user-menu__item')).click()
    await find(driver, '.login-screen')
    await signIn()
    await find(driver, '.app-shell')
    await passGalleryAndGuide(driver)
    await driver.wait(
      async () => service.backendRequests.slice(listsBefore).some((r) => r.path === '/api/desktop/groups'),
      60000,
      'the sync after signing in',
    )
    await waitForSynced('the sync after signing in again')
    // Only the photo that never arrived is asked for again.
    const asked = service.storeRequests.slice(storeBefore).map((r) => r.path)
    assert.deepEqual([...new Set(asked)].sort(), missingObjects())
    for (const group of groups) {
      const [list] = service.backendRequests
        .slice(listsBefore)
        .filter((r) => r.path === '/api/desktop/photos' && r.query.groupId === group.id)
      const newest = service.catalogue.photos.filter((photo) => photo.groupId === group.id).at(-1)
      assert.equal(list.query.updatedAfter, newest.uploadedAt, group.id)
    }
  })

  it('choosing photos and "Change wallpaper now" puts an account photo on each monitor', async () => {
    const family = service.catalogue.photos.filter((photo) => photo.groupId === 'g-family')
    await clickWithText(driver, '.group-card__select', (said) => said.includes('Family'), 'the Family group')
    // Three of them: the change renders each chosen photo for each monitor.
    await moveAvailable(driver, family.length, 3)
    const chosen = await driver.executeScript(`
      return [...document.querySelectorAll('.photo-pane--selected .photo-thumb')].map((image) =>
        /([^/]+)\\.jpg(\\?fit=\\d+)?$/.exec(decodeURIComponent(image.getAttribute('src')))?.[1])`)
    assert.equal(new Set(chosen.filter((id) => family.some((photo) => photo.id === id))).size, 3, String(chosen))
    // The change takes the saved selection, as a user's does.
    await saveSelection(driver, appData, text(lang, 'photos.saveSelection'))
    await (await find(driver, '.photos-panel__actions .btn.coral')).click()
    await (await find(driver, '.msg-dialog--confirm .msg-dialog-confirm')).click()
    // Whatever the outcome, its message ends the wait; a failure says why.
    const outcome = await find(driver, '[role="alertdialog"]', 300000)
    assert.equal(
      await outcome.findElement(By.css('.msg-dialog-title')).getAttribute('textContent'),
      text(lang, 'app.wallpaperChanged'),
      `${await outcome.getAttribute('textContent')}\n${wallpaperLog(appData)}`,
    )
    const applied = appliedWallpapers(appData)
    assert.deepEqual(Object.keys(applied).sort(), monitors.map((m) => `xrandr:${m.name}`).sort())
    // The program's windows would hide the root window.
    for (const window of xdotool('search', '--name', '^Tovanel').split('\n').filter(Boolean)) {
      xdotool('windowunmap', '--sync', window)
    }
    for (const monitor of monitors) {
      const photo = family.find((one) => one.id === applied[`xrandr:${monitor.name}`].photo)
      assert.ok(photo && chosen.includes(photo.id), `${monitor.name} shows one of the chosen photos`)
      const centre = rootPixel(monitor.x + monitor.width / 2, monitor.y + monitor.height / 2)
      near(centre, photo.colour, `${monitor.name} showing ${photo.id} (${photo.kind})`)
    }
  })
})
