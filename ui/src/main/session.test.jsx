import { act, cleanup, render } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { deferred, installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { DialogsProvider } from './dialogs.jsx'
import { SessionProvider, useSession, withoutInlinedCovers } from './session.jsx'

const flush = () => act(async () => {})

// Every draw of a reader of the session, with the photo lists it saw.
function readerOfTheSession(seen, kept) {
  return function Reader() {
    const session = useSession()
    kept.session = session
    seen.push(session.handedPhotos)
    return null
  }
}

function show(Reader) {
  const pending = () => deferred().promise
  installFakeBridge({ 'plugin:app|version': pending, get_bootstrap: pending, load_monitor_summaries: pending })
  return render(
    <LanguageProvider initialLanguage="en">
      <DialogsProvider>
        <SessionProvider>
          <Reader />
        </SessionProvider>
      </DialogsProvider>
    </LanguageProvider>,
  )
}

afterEach(() => {
  cleanup()
  delete window.__TOVANEL_START__
  removeFakeBridge()
})

describe('the photo lists handed over with the state', () => {
  const lists = { selected: [{ photoId: 'p1', groupId: 'g1' }] }

  it('are taken without drawing again, and whoever draws later finds them taken', async () => {
    window.__TOVANEL_START__ = { payload: { signedIn: true }, version: '1.0.3', photos: lists }
    const seen = []
    const kept = {}
    show(readerOfTheSession(seen, kept))
    await flush()
    expect(seen).toEqual([{ recent: null, selected: lists.selected }])
    act(() => kept.session.handedPhotosTaken())
    await flush()
    // Drawing again between the page's first draw and its first paint would
    // hold the paint back.
    expect(seen).toHaveLength(1)
    act(() => kept.session.showAuthScreen('signup'))
    expect(seen.at(-1)).toBeNull()
  })

  it('are none without a handed state', async () => {
    const seen = []
    show(readerOfTheSession(seen, {}))
    await flush()
    expect(seen.every((photos) => photos === null)).toBe(true)
  })
})

describe('group covers kept once', () => {
  const data = 'data:image/jpeg;base64,AAAA'
  // [case, group, cover data address kept]
  const table = [
    ['a cover with its file drops the data address', { groupId: 'a', localCoverPath: '/c/a.jpg', localCoverDataUrl: data }, null],
    ['a cover without a file keeps it', { groupId: 'b', localCoverDataUrl: data }, data],
    ['no cover at all', { groupId: 'c' }, undefined],
  ]
  it.each(table)('%s', (_, group, kept) => {
    const payload = { signedIn: true, groups: [group] }
    expect(withoutInlinedCovers(payload).groups[0].localCoverDataUrl).toBe(kept)
    expect(withoutInlinedCovers(payload).groups[0].localCoverPath).toBe(group.localCoverPath)
  })
  it('leaves a payload without such covers as it is', () => {
    const payload = { signedIn: true, groups: [{ groupId: 'b', localCoverDataUrl: data }] }
    expect(withoutInlinedCovers(payload)).toBe(payload)
    expect(withoutInlinedCovers({ signedIn: false })).toEqual({ signedIn: false })
  })
})
