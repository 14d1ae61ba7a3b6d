// Self-update of a copy of the program unpacked from a package: the page asks
// for the update, the program installs the signed package from a loopback https
// server into its own folder and comes back from the swapped-in tree.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createReadStream, mkdirSync, readFileSync, readlinkSync, statSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, it } from 'node:test'
import { inPage, makeDataFolder, removeDataFolder, startProgram } from './harness.mjs'
import { makeUpdateKeys, releaseDocument, serveUpdates, signPackage, stagePackage } from './update-server.mjs'
import { waitFor } from './screens.mjs'

const internals = 'window.__TOVANEL_INTERNALS__'

function runningPid(appData) {
  try {
    return Number(readFileSync(path.join(appData, 'com.tovanel.desktop', '.instance.lock'), 'utf8').trim())
  } catch {
    return 0
  }
}

describe('self-update', () => {
  let work
  let appData
  let server
  let program
  let restartedPid = 0
  const install = () => path.join(work, 'opt', 'tovanel')

  before(async () => {
    work = makeDataFolder()
    appData = path.join(work, 'appdata')
    mkdirSync(appData)
    // Signing keys and the server's certificate, made now.
    const keys = makeUpdateKeys(work)

    // The installed copy, unpacked from its package as a first install is.
    stagePackage(path.join(work, 'stage-old'), 'old')
    execFileSync('tar', ['-cf', path.join(work, 'old.tar'), '-C', path.join(work, 'stage-old'), '.'])
    mkdirSync(install(), { recursive: true })
    execFileSync('tar', ['-xf', path.join(work, 'old.tar'), '-C', install()])

    // The new version's package and its signature.
    stagePackage(path.join(work, 'stage-new'), 'new')
    const packageFile = path.join(work, 'new.tar')
    execFileSync('tar', ['-cf', packageFile, '-C', path.join(work, 'stage-new'), '.'])
    const signature = signPackage(keys, packageFile, '1.0.4')

    server = await serveUpdates(keys, (request, response, base) => {
      if (request.url === '/update/latest.json') {
        response.setHeader('Content-Type', 'application/json')
        response.end(JSON.stringify(releaseDocument('1.0.4', 'Faster wallpapers', `${base}/new.tar`, signature)))
      } else if (request.url === '/new.tar') {
        response.setHeader('Content-Length', statSync(packageFile).size)
        createReadStream(packageFile).pipe(response)
      } else {
        response.statusCode = 404
        response.end()
      }
    })

    program = await startProgram(appData, [], {
      binary: path.join(install(), 'tovanel-desktop'),
      env: server.env,
    })
  })

  after(async () => {
    try {
      await program?.stop()
    } catch {
      // the first process has ended with its restart
    }
    if (restartedPid) {
      try {
        process.kill(restartedPid, 'SIGTERM')
        await waitFor(() => { try { process.kill(restartedPid, 0); return false } catch { return true } }, 'the restarted program to end', 400)
      } catch {
        // already gone
      }
    }
    server?.close()
    removeDataFolder(work)
  })

  it('checks, installs from the server and restarts into the swapped folder', async () => {
    const { driver } = program
    const firstPid = await waitFor(() => runningPid(appData), 'the instance lock', 1200)
    const checked = await inPage(driver, `return ${internals}.invoke('plugin:updater|check')`)
    assert.equal(checked.ok, true, checked.error)
    assert.equal(checked.value.version, '1.0.4')
    assert.equal(checked.value.currentVersion, '1.0.3')
    assert.equal(checked.value.body, 'Faster wallpapers')

    const installed = await inPage(
      driver,
      `const events = []
       const id = ${internals}.createChannel((message) => events.push(message))
       await ${internals}.invoke('plugin:updater|download_and_install', { rid: args[0], onEvent: '__CHANNEL__:' + id })
       const received = events.filter((e) => e.event === 'Progress').reduce((sum, e) => sum + e.data.chunkLength, 0)
       return { first: events[0], last: events[events.length - 1], received }`,
      checked.value.rid,
    )
    assert.equal(installed.ok, true, installed.error)
    const size = statSync(path.join(work, 'new.tar')).size
    assert.deepEqual(installed.value.first, { event: 'Started', data: { contentLength: size } })
    assert.deepEqual(installed.value.last, { event: 'Finished' })
    assert.equal(installed.value.received, size)
    // The new tree is in place while the old program still runs.
    assert.equal(readFileSync(path.join(install(), 'release.txt'), 'utf8'), 'new')

    await inPage(driver, `return ${internals}.invoke('plugin:process|restart')`).catch(() => {})
    restartedPid = await waitFor(() => {
      const pid = runningPid(appData)
      return pid && pid !== firstPid ? pid : 0
    }, 'the restarted program', 1200)
    assert.equal(readlinkSync(`/proc/${restartedPid}/exe`), path.join(install(), 'tovanel-desktop'))
    assert.equal(readFileSync(path.join(install(), 'release.txt'), 'utf8'), 'new')
  })
})
