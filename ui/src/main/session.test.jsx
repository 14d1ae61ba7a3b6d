import { act, cleanup, render } from '@testing-library/react'
import { afterEach, describe, expect, it } from 'vitest'
import { LanguageProvider } from '../i18n/LanguageProvider.jsx'
import { deferred, installFakeBridge, removeFakeBridge } from '../testing/fakeBridge.js'
import { DialogsProvider } from './dialogs.jsx'
import { SessionProvider, useSession } from './session.jsx'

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
